#pragma once
// AaxEditorWindow: the editor operations of the AAX builds, carried out by
// the editors' one size ruler (EditorWindowSize) with the edition's rules.
// The host's view container works in physical pixels and the page lays out
// at a device scale of 1 (AaxBrowserArguments, which the factory prepares
// before the first instance exists), so the ruler sees the sizes at a scale
// of 1: limits and page requests are physical pixels and "window-state.json"
// receives the physical client size. Only the web view's bounds use the
// parent's display scale: the physical size over it. There is no
// first-attach or reopen correction. The effect edition keeps 900 x 200 and
// tracks, polls and saves nothing. UI thread.

#include <functional>

#include "core/OndrelConfig.h"
#include "editor/EditorWindowHost.h"
#include "editor/EditorWindowSize.h"
#include "editor/WindowStateFile.h"

namespace odl::aax
{

class AaxEditorWindow
{
public:
  using Size = WindowStateFile::Size;

  AaxEditorWindow(EditorWindowHost& host, Edition edition);

  // Opens the platform's web view in `parent` through `openWebView` and
  // places it; returns what that returned.
  void* OpenWindow(void* parent, const std::function<void*(void*)>& openWebView);
  void ResizeWebViewForParentDpi(int width, int height);
  void OnParentWindowResize(int width, int height);
  bool ConstrainEditorSize(int& width, int& height, bool expandedTones) const;
  void ResizeFromPage(int width, int height, bool expandedTones);
  // The idle tick: the poll after a page request, then a due save.
  void Idle();
  // Records and writes a pending or polled size at once (the instrument),
  // then closes the web view through `closeWebView` and forgets the parent.
  void CloseEditorWindow(const std::function<void()>& closeWebView);
  // Constructor (the instrument only): seeds the saved and the current size.
  void LoadWindowState();

  void* Parent() const { return mSize.Parent(); }
  bool Polling() const { return mSize.Polling(); }
  WindowStateFile& StateFile() { return mSize.StateFile(); }

private:
  // The platform as the ruler sees it: a scale of 1, and web-view bounds
  // that ResizeWebViewForParentDpi scales.
  class PhysicalHost : public EditorWindowHost
  {
  public:
    explicit PhysicalHost(AaxEditorWindow& window)
        : mWindow(window)
    {
    }
    int CurrentWidth() const override { return mWindow.mHost.CurrentWidth(); }
    int CurrentHeight() const override { return mWindow.mHost.CurrentHeight(); }
    void SetCurrentSize(int width, int height) override { mWindow.mHost.SetCurrentSize(width, height); }
    void EditorResize(int width, int height) override { mWindow.mHost.EditorResize(width, height); }
    void SetWebViewBounds(int width, int height) override { mWindow.ResizeWebViewForParentDpi(width, height); }
    bool ParentClientSize(int& width, int& height) const override
    {
      return mWindow.mHost.ParentClientSize(width, height);
    }
    float ParentScale() const override { return 1.f; }
    int64_t NowMs() const override { return mWindow.mHost.NowMs(); }

  private:
    AaxEditorWindow& mWindow;
  };

  EditorWindowHost& mHost;
  PhysicalHost mPhysicalHost{*this};
  EditorWindowSize mSize;
};

} // namespace odl::aax
