#include "editor/OndrelWindowHost.h"

#include <chrono>

#include "editor/EditorWindowSize.h"

namespace odl
{

bool Ondrel::WindowHost::ParentClientSize(int& width, int& height) const
{
  width = mPlug.GetParentClientWidth();
  height = mPlug.GetParentClientHeight();
  return mPlug.mWindowSize->Parent() != nullptr;
}

int64_t Ondrel::WindowHost::NowMs() const
{
  if (mPlug.mEditorClock)
    return mPlug.mEditorClock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Ondrel::WindowHost::SetWebViewBounds(int width, int height)
{
  // The helper's window fills the host's (physical pixels); the page inside
  // is zoomed by the scale, so it lays out at the logical size.
  const float s = mPlug.mWindowSize->Parent() ? mPlug.GetEditorScale() : 1.f;
  mPlug.SetWebViewBounds(0, 0, EditorWindowSize::ToPhysical(width, s), EditorWindowSize::ToPhysical(height, s), s);
}

} // namespace odl
