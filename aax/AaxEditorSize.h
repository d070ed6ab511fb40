#pragma once
// AaxEditorSize: the size rules of the editor in the AAX builds. The host's
// view container works in physical pixels: the editor size is tracked in
// physical pixels, and the web view's bounds are the physical size divided by
// the parent window's DPI scale (its page then lays out at a device scale of
// 1, see AaxBrowserArguments). The instrument's size is limited to 910 x 650
// (910 x 1000 with expanded tones) up to 100000 each way; the effect edition's
// is always 900 x 200. No DPI scaling applies to the limits. UI thread.

#include "core/OndrelConfig.h"

namespace odl::aax
{

class AaxEditorSize
{
public:
  static constexpr int kMinWidth = 910;
  static constexpr int kMinHeight = 650;
  static constexpr int kMinHeightExpanded = 1000;
  static constexpr int kMaxSize = 100000;

  struct Size
  {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
  };

  // The web view's bounds for a physical size on a parent of `dpi` dots per
  // inch (96 is a scale of 1; 0 or less: unknown, taken as 1).
  static Size WebViewBounds(int width, int height, int dpi);

  // The size the editor accepts for a requested one. True when the request
  // was already acceptable.
  static bool Constrain(Edition edition, bool expandedTones, int& width, int& height);

  // The host size a page's resize request (ResizeEditor) asks for: the
  // request within the limits (the effect edition: always 900 x 200).
  static Size ResizeTarget(Edition edition, bool expandedTones, int width, int height);
};

} // namespace odl::aax
