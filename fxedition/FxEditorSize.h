#pragma once
// FxEditorSize: the effect edition's one editor size, 900 x 200 logical
// pixels. In the VST3 build, on a parent window whose DPI scale s is not
// exactly 1, the only accepted physical size is trunc(900 s + 0.5) x
// trunc(200 s + 0.5), computed in single precision; otherwise (and in the
// standalone build) 900 x 200. UI thread.

namespace odl
{

class FxEditorSize
{
public:
  struct Size
  {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
  };

  // The accepted size for a parent of scale `scale` (no parent: pass 1).
  static Size Accepted(float scale);

  // Replaces the requested size by the accepted one; true when it already
  // was that size.
  static bool Constrain(float scale, int& width, int& height);
};

} // namespace odl
