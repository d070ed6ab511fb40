// Ondrel: the editor window's size - opening, the host's resizes, the page's
// resize requests, closing - carried out by EditorWindowSize. UI thread.

#include "core/Logger.h"
#include "core/Ondrel.h"
#include "editor/EditorWindowSize.h"

namespace odl
{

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

EditorWindowSize& Ondrel::GetWindowSize()
{
  return *mWindowSize;
}

void Ondrel::IdleEditorWindow()
{
  std::lock_guard<std::recursive_mutex> lock(mWindowSizeMutex);
  mWindowSize->Idle();
}

void Ondrel::ResetEditorWindowSize()
{
  mWindowSize->ResetToDefault();
}

} // namespace odl
