#include "aax/AaxEditorSize.h"

#include <algorithm>
#include <cmath>

namespace odl::aax
{

AaxEditorSize::Size AaxEditorSize::WebViewBounds(int width, int height, int dpi)
{
  const double s = dpi > 0 ? 96.0 / dpi : 1.0;
  return {static_cast<int>(std::lround(width * s)), static_cast<int>(std::lround(height * s))};
}

AaxEditorSize::Size AaxEditorSize::ResizeTarget(Edition edition, bool expandedTones, int width, int height)
{
  if (edition == Edition::Effect)
    return {kFxEditorWidth, kFxEditorHeight};
  const int minHeight = expandedTones ? kMinHeightExpanded : kMinHeight;
  return {std::clamp(width, kMinWidth, kMaxSize), std::clamp(height, minHeight, kMaxSize)};
}

bool AaxEditorSize::Constrain(Edition edition, bool expandedTones, int& width, int& height)
{
  const Size accepted = ResizeTarget(edition, expandedTones, width, height);
  const bool unchanged = accepted.width == width && accepted.height == height;
  width = accepted.width;
  height = accepted.height;
  return unchanged;
}

} // namespace odl::aax
