#pragma once
// EditorWindowHost: what the editor's size rules need of the platform - the
// editor size the host was last told, resizing the host's view, the web
// view's bounds, the parent window (its client size and display scale) and a
// millisecond clock. The plug-in object supplies the real one; tests a fake.
// UI thread.

#include <cstdint>

namespace odl
{

class EditorWindowHost
{
public:
  virtual ~EditorWindowHost() = default;
  // The platform's current editor size (physical pixels).
  virtual int CurrentWidth() const = 0;
  virtual int CurrentHeight() const = 0;
  virtual void SetCurrentSize(int width, int height) = 0;
  // Asks the host to resize the view; also records it as the current size.
  virtual void EditorResize(int width, int height) = 0;
  // The web view's bounds (0, 0, width, height) at zoom 1.
  virtual void SetWebViewBounds(int width, int height) = 0;
  // The parent window's client size; false without a parent.
  virtual bool ParentClientSize(int& width, int& height) const = 0;
  // The parent's display scale (1 without a parent or when unknown).
  virtual float ParentScale() const = 0;
  // Steady-clock milliseconds.
  virtual int64_t NowMs() const = 0;
};

} // namespace odl
