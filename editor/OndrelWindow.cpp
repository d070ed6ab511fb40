// Ondrel: the editor window's size - opening, the host's resizes, the page's
// resize requests, closing - carried out by EditorWindowSize. UI thread.

#include <chrono>

#include "core/Logger.h"
#include "core/Ondrel.h"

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

void Ondrel::SetEditorClock(std::function<int64_t()> nowMs)
{
  std::lock_guard<std::recursive_mutex> lock(mWindowSizeMutex);
  mEditorClock = std::move(nowMs);
}

void* Ondrel::OpenWindow(void* parent)
{
  std::lock_guard<std::recursive_mutex> lock(mWindowSizeMutex);
  // The host tells the parent's size once it is attached.
  SetParentClientSize(0, 0);
  mWindowSize->BeginOpen(parent);
  void* result = OndrelBase::OpenWindow(parent);
  ODL_LOG("OpenWindow: hwnd=%p, editor=%dx%d, result=%p", parent, GetEditorWidth(), GetEditorHeight(), result);
  SetWebViewBounds(0, 0, GetEditorWidth(), GetEditorHeight(), 1.f);
  SetWebViewZoom(GetEditorScale());
  return result;
}

void Ondrel::OnParentWindowResize(int width, int height)
{
  std::lock_guard<std::recursive_mutex> lock(mWindowSizeMutex);
  mWindowSize->OnParentWindowResize(width, height);
  EditorWindowSize::Size deferred;
  if (mWindowSize->TakeDeferredResize(deferred))
  {
    // Sent again once the page has loaded (some hosts forget it meanwhile).
    mDeferredWidth = deferred.width;
    mDeferredHeight = deferred.height;
    mDeferredResize = true;
  }
}

bool Ondrel::ConstrainEditorSize(int& width, int& height) const
{
  // The platform's sense: true when the size was changed.
  return !mWindowSize->Constrain(width, height, GetExpandedTones());
}

void Ondrel::OnEditorScaleChanged()
{
  std::lock_guard<std::recursive_mutex> lock(mWindowSizeMutex);
  SetWebViewZoom(GetEditorScale());
  mWindowSize->OnScaleChanged();
}

void Ondrel::ResizeEditorFromPage(int width, int height)
{
  std::lock_guard<std::recursive_mutex> lock(mWindowSizeMutex);
  mWindowSize->ResizeFromPage(width, height, GetExpandedTones());
}

void Ondrel::CloseEditorWindow()
{
  std::lock_guard<std::recursive_mutex> lock(mWindowSizeMutex);
  mWindowSize->BeginClose();
  // A correction meant for this page must not reach the next one.
  mDeferredResize.store(false);
  OndrelBase::CloseEditorWindow();
  mWindowSize->EndClose();
}

} // namespace odl
