#pragma once
// Ondrel::WindowHost: what the editor window's size (EditorWindowSize) needs
// of the platform, answered by the plug-in object. Made by the object's
// constructor; UI thread and the idle tick, under the object's size lock.

#include <cstdint>

#include "core/Ondrel.h"
#include "editor/EditorWindowHost.h"

namespace odl
{

class Ondrel::WindowHost : public EditorWindowHost
{
public:
  explicit WindowHost(Ondrel& plug)
      : mPlug(plug)
  {
  }
  int CurrentWidth() const override { return mPlug.GetEditorWidth(); }
  int CurrentHeight() const override { return mPlug.GetEditorHeight(); }
  void SetCurrentSize(int width, int height) override { mPlug.SetEditorSize(width, height); }
  void EditorResize(int width, int height) override { mPlug.EditorResize(width, height); }
  void SetWebViewBounds(int width, int height) override;
  bool ParentClientSize(int& width, int& height) const override;
  float ParentScale() const override { return mPlug.GetEditorScale(); }
  int64_t NowMs() const override;

private:
  Ondrel& mPlug;
};

} // namespace odl
