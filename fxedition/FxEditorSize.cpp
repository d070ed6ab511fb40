/*
 * Scales the effect editor's base size by the parent's DPI scale and forces requested sizes onto
 * it.
 */
#include "fxedition/FxEditorSize.h"

#include "core/OndrelConfig.h"

namespace odl
{

FxEditorSize::Size FxEditorSize::Accepted(float scale)
{
  // Scale 1, zero, negative or NaN keeps the base size; any other scale rounds each side to the
  // nearest integer.
  if (scale == 1.f || !(scale > 0.f))
    return {kFxEditorWidth, kFxEditorHeight};
  return {static_cast<int>(static_cast<float>(kFxEditorWidth) * scale + 0.5f),
          static_cast<int>(static_cast<float>(kFxEditorHeight) * scale + 0.5f)};
}

bool FxEditorSize::Constrain(float scale, int& width, int& height)
{
  const Size accepted = Accepted(scale);
  const bool unchanged = accepted.width == width && accepted.height == height;
  width = accepted.width;
  height = accepted.height;
  return unchanged;
}

} // namespace odl
