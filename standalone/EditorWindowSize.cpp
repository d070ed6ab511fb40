/*
 * Applies the standalone window's size limits: clamps a requested logical size, then converts
 * logical sizes to rounded pixels at the display scale.
 */
#include "standalone/EditorWindowSize.h"

#include <algorithm>
#include <cmath>

namespace odl::app
{

namespace
{
constexpr int kMinWidth = 910;
constexpr int kMinHeight = 650;
constexpr int kMinHeightExpanded = 1000;
constexpr int kMaxSide = 100000;

double UsableScale(double scale)
{
  // Not-a-number, infinite and below-0.5 scales count as 1.
  return std::isfinite(scale) && scale >= 0.5 ? scale : 1.0;
}
} // namespace

EditorWindowSize EditorWindowSize::ClampLogical(Edition edition, int width, int height, bool expandedTones)
{
  // The effect edition ignores the requested size.
  if (edition == Edition::Effect)
    return {kFxEditorWidth, kFxEditorHeight};
  const int minH = expandedTones ? kMinHeightExpanded : kMinHeight;
  // Example: 800 x 700 without expanded panels gives 910 x 700.
  return {std::clamp(width, kMinWidth, kMaxSide), std::clamp(height, minH, kMaxSide)};
}

EditorWindowSize EditorWindowSize::ToPixels(EditorWindowSize logical, double scale)
{
  const double s = UsableScale(scale);
  // Adding 0.5 before truncation rounds; 910 at scale 1.25 is 1137.5, giving 1138.
  return {static_cast<int>(logical.width * s + 0.5), static_cast<int>(logical.height * s + 0.5)};
}

EditorWindowSize EditorWindowSize::MinimumPixels(Edition edition, bool expandedTones, double scale)
{
  if (edition == Edition::Effect)
    return ToPixels({kFxEditorWidth, kFxEditorHeight}, scale);
  return ToPixels({kMinWidth, expandedTones ? kMinHeightExpanded : kMinHeight}, scale);
}

} // namespace odl::app
