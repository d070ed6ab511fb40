#pragma once
// PageHostBackend: the web view of the test page host. It speaks the editor
// helper's protocol over the program's standard input and output, so that a
// browser driven by a test (Chromium under Playwright) can stand in for the
// helper: framed commands leave on stdout (PipeFrameReader), and the page's
// messages and the driver's events arrive on stdin, one JSON object per line.
// Besides the helper's events the driver may send {"ev":"query","id":n},
// answered with an "info" frame carrying the core's state (its parameter
// values, the texts it keeps for the page and its knob mode), the key events
// the core sent to the host's window ("hostKeys") and the clipboard's text (an
// in-memory clipboard stands in for the desktop's).

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/IWebView.h"
#include "platform/PipeLineReader.h"

namespace odl::pagehost
{

class PageHostBackend : public iplug::IWebViewBackend
{
public:
  using QueryFunc = std::function<std::string()>;

  PageHostBackend(iplug::IWebView& view, QueryFunc query);

  bool Open(void* parent, int x, int y, int w, int h, float scale) override;
  void Close() override;
  void EvaluateJavaScript(const std::string& script, ScriptResult onResult = nullptr) override;
  void LoadHTML(const std::string& html) override { Send("html", 0, html); }
  void LoadURL(const std::string& url) override { (void)url; }
  void LoadFile(const std::string& path) override { Send("file", 0, path); }
  void LoadPageText(const std::string& html) override { Send("page", 0, html); }
  void SetBounds(int x, int y, int w, int h, float scale) override;
  void SetEnableDevTools(bool enable) override { (void)enable; }
  void SetEnableContextMenus(bool enable) override { (void)enable; }
  void Pump() override;
  bool SendHostKey(const iplug::HostKeyEvent& key) override;
  bool SetClipboardText(const std::string& text) override;
  void RequestClipboardText(ClipboardResult onText) override;

  // The driver closed our input: time to end.
  bool InputEnded() const { return mEnded.load(); }

private:
  void Send(const std::string& name, uint64_t id, const std::string& payload);
  void HandleLine(const std::string& line);

  iplug::IWebView& mView;
  QueryFunc mQuery;
  std::mutex mWriteMutex;
  std::mutex mReadMutex;
  iplug::PipeLineReader mLines;
  std::atomic<bool> mEnded{false};
  std::mutex mResultMutex;
  uint64_t mNextId = 1;
  std::map<uint64_t, ScriptResult> mResults;
  std::mutex mHostMutex;
  nlohmann::json mHostKeys = nlohmann::json::array();
  std::string mClipboard;
};

} // namespace odl::pagehost
