#pragma once
// RecordingWebViewBackend: a web view backend for tests that keeps every call
// (scripts, loads, bounds, keys, the clipboard) instead of showing a page.
// A view has no backend of its own: a test gives it this one through
// Factory() before it opens the view, or opens it with OpenIn.
//
// Threads: the test's thread; the view's calls arrive on the thread that
// makes them and are kept unguarded.

#include <memory>
#include <string>
#include <vector>

#include "platform/IWebView.h"

namespace odl::test
{

class RecordingWebViewBackend : public iplug::IWebViewBackend
{
public:
  // Makes a new recorder each time the view opens.
  static iplug::IWebView::BackendFactory Factory();
  // Gives the view recorders and opens it; returns the open recorder (null
  // when the view did not open).
  static std::shared_ptr<RecordingWebViewBackend> OpenIn(iplug::IWebView& view, int w = 100, int h = 100);

  bool Open(void* parent, int x, int y, int w, int h, float scale) override;
  void Close() override { mOpen = false; }
  void EvaluateJavaScript(const std::string& script, ScriptResult onResult = nullptr) override;
  void LoadHTML(const std::string& html) override { mLoadedHtml = html; }
  void LoadURL(const std::string& url) override { mLoadedUrl = url; }
  void LoadFile(const std::string& path) override { mLoadedFile = path; }
  void LoadPageText(const std::string& html) override { mLoadedPageText = html; }
  void SetBounds(int x, int y, int w, int h, float scale) override;
  void SetEnableDevTools(bool enable) override { mDevTools = enable; }
  void SetEnableContextMenus(bool enable) override { mContextMenus = enable; }
  bool SendHostKey(const iplug::HostKeyEvent& key) override
  {
    mKeys.push_back(key);
    return true;
  }
  bool SetClipboardText(const std::string& text) override
  {
    mClipboard = text;
    return true;
  }
  void RequestClipboardText(ClipboardResult onText) override { onText(mClipboard); }

  bool mOpen = false;
  std::vector<iplug::HostKeyEvent> mKeys;
  std::string mClipboard;
  void* mParent = nullptr;
  int mX = 0, mY = 0, mW = 0, mH = 0;
  float mScale = 1.f;
  bool mDevTools = true;
  bool mContextMenus = true;
  std::vector<std::string> mScripts;
  // The result callbacks of the scripts that asked for one, in order.
  std::vector<ScriptResult> mResultCallbacks;
  std::string mLoadedHtml, mLoadedUrl, mLoadedFile, mLoadedPageText;
};

} // namespace odl::test
