#include "aax/AaxEditorWindow.h"

#include <cmath>

#include "core/Logger.h"

namespace odl::aax
{

AaxEditorWindow::AaxEditorWindow(EditorWindowHost& host, Edition edition)
    : mHost(host)
    , mEdition(edition)
{
}

bool AaxEditorWindow::ParentClientSize(int& width, int& height) const
{
  width = height = 0;
  return mParent && mHost.ParentClientSize(width, height) && width > 0 && height > 0;
}

void* AaxEditorWindow::OpenWindow(void* parent, const std::function<void*(void*)>& openWebView)
{
  mParent = parent;
  void* result = openWebView(parent);
  ODL_LOG("OpenWindow: hwnd=%p, editor=%dx%d, result=%p", parent, mHost.CurrentWidth(), mHost.CurrentHeight(), result);
  ResizeWebViewForParentDpi(mHost.CurrentWidth(), mHost.CurrentHeight());
  return result;
}

void AaxEditorWindow::ResizeWebViewForParentDpi(int width, int height)
{
  const float s = mParent ? mHost.ParentScale() : 1.f;
  const int dpi = s > 0.f ? static_cast<int>(std::lround(96.0 * s)) : 0;
  const AaxEditorSize::Size bounds = AaxEditorSize::WebViewBounds(width, height, dpi);
  mHost.SetWebViewBounds(bounds.width, bounds.height);
}

void AaxEditorWindow::OnParentWindowResize(int width, int height)
{
  ODL_LOG("OnParentWindowResize: arg=%dx%d, mNativeParent=%p", width, height, mParent);
  ResizeWebViewForParentDpi(width, height);
  mHost.EditorResize(width, height);
  if (mEdition == Edition::Effect)
    return;
  int cw = 0, ch = 0;
  if (ParentClientSize(cw, ch))
    mFile.Record(cw, ch, mHost.NowMs());
}

bool AaxEditorWindow::ConstrainEditorSize(int& width, int& height, bool expandedTones) const
{
  return AaxEditorSize::Constrain(mEdition, expandedTones, width, height);
}

void AaxEditorWindow::ResizeFromPage(int width, int height, bool expandedTones)
{
  const AaxEditorSize::Size target = AaxEditorSize::ResizeTarget(mEdition, expandedTones, width, height);
  ODL_LOG("OnMessage[ResizeEditor]: logical=%dx%d, toHost=%dx%d, current=%dx%d", target.width, target.height,
          target.width, target.height, mHost.CurrentWidth(), mHost.CurrentHeight());
  if (target.width == mHost.CurrentWidth() && target.height == mHost.CurrentHeight())
    return;
  mHost.EditorResize(target.width, target.height);
  ODL_LOG("OnMessage[ResizeEditor]: after EditorResize, current=%dx%d", mHost.CurrentWidth(), mHost.CurrentHeight());
  ResizeWebViewForParentDpi(target.width, target.height);
  if (mEdition == Edition::Effect)
    return;
  mPollDeadlineMs = mHost.NowMs() + kPollMs;
  PollEditorSize();
}

void AaxEditorWindow::PollEditorSize()
{
  if (mPollDeadlineMs == 0)
    return;
  const int64_t now = mHost.NowMs();
  if (now > mPollDeadlineMs)
  {
    mPollDeadlineMs = 0;
    return;
  }
  int cw = 0, ch = 0;
  if (ParentClientSize(cw, ch))
    mFile.Record(cw, ch, now);
}

void AaxEditorWindow::Idle()
{
  if (mEdition == Edition::Effect)
    return;
  PollEditorSize();
  mFile.Save(false, mHost.NowMs());
}

void AaxEditorWindow::CloseEditorWindow(const std::function<void()>& closeWebView)
{
  if (mEdition != Edition::Effect && (mFile.HasPending() || mPollDeadlineMs != 0))
  {
    int cw = 0, ch = 0;
    if (ParentClientSize(cw, ch))
      mFile.Record(cw, ch, mHost.NowMs());
    mFile.Save(true, mHost.NowMs());
  }
  mPollDeadlineMs = 0;
  closeWebView();
  mParent = nullptr;
}

void AaxEditorWindow::LoadWindowState()
{
  if (mEdition == Edition::Effect)
    return;
  const auto size = mFile.Load({kLogicalEditorWidth, kLogicalEditorHeight}, AaxEditorSize::kMinWidth,
                               AaxEditorSize::kMinHeight, AaxEditorSize::kMaxSize);
  if (!size)
    return;
  mHost.SetCurrentSize(size->width, size->height);
  ODL_LOG("WindowState: seeded new-instance editor size %dx%d", size->width, size->height);
}

} // namespace odl::aax
