/*
 * Scales a physical size to web-view bounds by 96/dpi: 1500 x 900 at 144 DPI gives 1000 x 600.
 */
#include "aax/AaxEditorSize.h"

#include <cmath>

namespace odl::aax
{

AaxEditorSize::Size AaxEditorSize::WebViewBounds(int width, int height, int dpi)
{
  const double s = dpi > 0 ? 96.0 / dpi : 1.0;
  return {static_cast<int>(std::lround(width * s)), static_cast<int>(std::lround(height * s))};
}

} // namespace odl::aax
