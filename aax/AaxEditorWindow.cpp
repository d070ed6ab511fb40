/*
 * Adapts the shared size ruler to the AAX host. The ruler is built on the inner PhysicalHost,
 * which reports a scale of 1, and most calls forward straight to it. Web-view bounds pass through
 * ResizeWebViewForParentDpi, which divides them by the real parent's scale.
 */
#include "aax/AaxEditorWindow.h"

#include <cmath>

#include "aax/AaxEditorSize.h"
#include "core/Logger.h"

namespace odl::aax
{

// mPhysicalHost is declared before mSize, so it is already constructed when the ruler takes it.
AaxEditorWindow::AaxEditorWindow(EditorWindowHost& host, Edition edition)
    : mHost(host)
    , mSize(mPhysicalHost, EditorWindowSize::RulesOf(edition))
{
  // The host's view container sizes itself; nothing of it is corrected.
  mSize.SetHostCorrections(false);
}

void* AaxEditorWindow::OpenWindow(void* parent, const std::function<void*(void*)>& openWebView)
{
  // BeginOpen runs before the web view exists; the bounds are set only after openWebView returns,
  // from the host's current size.
  mSize.BeginOpen(parent);
  void* result = openWebView(parent);
  ODL_LOG("OpenWindow: hwnd=%p, editor=%dx%d, result=%p", parent, mHost.CurrentWidth(), mHost.CurrentHeight(), result);
  ResizeWebViewForParentDpi(mHost.CurrentWidth(), mHost.CurrentHeight());
  return result;
}

void AaxEditorWindow::ResizeWebViewForParentDpi(int width, int height)
{
  // Without a parent the scale is 1. A scale of 1.5 gives 144 DPI, so 1500 x 900 becomes 1000 x
  // 600 bounds. A scale of 0 or less gives DPI 0, which is also taken as 1.
  const float s = mSize.Parent() ? mHost.ParentScale() : 1.f;
  const int dpi = s > 0.f ? static_cast<int>(std::lround(96.0 * s)) : 0;
  const AaxEditorSize::Size bounds = AaxEditorSize::WebViewBounds(width, height, dpi);
  mHost.SetWebViewBounds(bounds.width, bounds.height);
}

void AaxEditorWindow::OnParentWindowResize(int width, int height)
{
  mSize.OnParentWindowResize(width, height);
}

bool AaxEditorWindow::ConstrainEditorSize(int& width, int& height, bool expandedTones) const
{
  return mSize.Constrain(width, height, expandedTones);
}

void AaxEditorWindow::ResizeFromPage(int width, int height, bool expandedTones)
{
  const Size before{mHost.CurrentWidth(), mHost.CurrentHeight()};
  mSize.ResizeFromPage(width, height, expandedTones);
  const Size after{mHost.CurrentWidth(), mHost.CurrentHeight()};
  // The host's view container was asked for another size: the web view follows.
  if (after != before)
    ResizeWebViewForParentDpi(after.width, after.height);
}

void AaxEditorWindow::Idle()
{
  mSize.Idle();
}

void AaxEditorWindow::CloseEditorWindow(const std::function<void()>& closeWebView)
{
  mSize.BeginClose();
  closeWebView();
  mSize.EndClose();
}

void AaxEditorWindow::LoadWindowState()
{
  mSize.LoadWindowState();
}

} // namespace odl::aax
