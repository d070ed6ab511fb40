#pragma once
// AaxEditorSize: the web view's bounds in the AAX builds. The host's view
// container works in physical pixels and the page lays out at a device scale
// of 1 (see AaxBrowserArguments), so the web view's bounds are the physical
// size divided by the parent window's DPI scale. The editor's size limits
// are the edition's rules of EditorWindowSize, unscaled (AaxEditorWindow).
// UI thread.

namespace odl::aax
{

class AaxEditorSize
{
public:
  struct Size
  {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
  };

  // The web view's bounds for a physical size on a parent of `dpi` dots per
  // inch (96 is a scale of 1; 0 or less: unknown, taken as 1).
  static Size WebViewBounds(int width, int height, int dpi);
};

} // namespace odl::aax
