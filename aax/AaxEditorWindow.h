#pragma once
// AaxEditorWindow: the editor operations of the AAX builds. The host's view
// container works in physical pixels, so the editor size is tracked in
// physical pixels and "window-state.json" receives the physical client size;
// the web view's bounds are the physical size over the parent's display
// scale (the page lays out at a device scale of 1, see AaxBrowserArguments,
// which the factory prepares before the first instance exists). There is no
// logical size, no first-attach, reopen or pre-attach correction. The effect
// edition keeps 900 x 200 and tracks, polls and saves nothing. UI thread.

#include <cstdint>
#include <functional>

#include "aax/AaxEditorSize.h"
#include "core/OndrelConfig.h"
#include "editor/EditorWindowHost.h"
#include "editor/WindowStateFile.h"

namespace odl::aax
{

class AaxEditorWindow
{
public:
  static constexpr int64_t kPollMs = 1000;
  using Size = WindowStateFile::Size;

  AaxEditorWindow(EditorWindowHost& host, Edition edition);

  // Opens the platform's web view in `parent` through `openWebView` and
  // places it; returns what that returned.
  void* OpenWindow(void* parent, const std::function<void*(void*)>& openWebView);
  void ResizeWebViewForParentDpi(int width, int height);
  void OnParentWindowResize(int width, int height);
  bool ConstrainEditorSize(int& width, int& height, bool expandedTones) const;
  void ResizeFromPage(int width, int height, bool expandedTones);
  void PollEditorSize();
  // The idle tick: the poll, then a due save.
  void Idle();
  // Records and writes a pending or polled size at once (the instrument),
  // then closes the web view through `closeWebView` and forgets the parent.
  void CloseEditorWindow(const std::function<void()>& closeWebView);
  // Constructor (the instrument only): seeds the saved and the current size.
  void LoadWindowState();

  void* Parent() const { return mParent; }
  bool Polling() const { return mPollDeadlineMs != 0; }
  WindowStateFile& StateFile() { return mFile; }

private:
  bool ParentClientSize(int& width, int& height) const;

  EditorWindowHost& mHost;
  const Edition mEdition;
  WindowStateFile mFile;
  void* mParent = nullptr;
  int64_t mPollDeadlineMs = 0;
};

} // namespace odl::aax
