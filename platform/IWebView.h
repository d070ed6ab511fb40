#pragma once
// IWebView: the browser view that shows the editor page. The platform-neutral
// part keeps the settings and routes calls to a backend; the backend is the
// real embedded browser (WebKitGTK, in a helper process for the plug-ins)
// that the format (or a test) names with SetWebViewBackendFactory.
//
// Threads: opening and closing come from the host's UI thread; scripts and
// the pumping of the backend's events come from whichever thread runs the
// idle tick (the host's run loop, or a timer thread of ours when the host
// offers none). The backend is therefore held under a lock and shared with
// each call in flight, so a close never pulls it from under a running call.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace iplug
{

class IWebView;

// A key event for the host's top-level window: a virtual-key code (the
// Windows numbering that the page's key codes use) with its flags and the
// modifier state the page reported.
struct HostKeyEvent
{
  enum Modifier : unsigned
  {
    kShift = 1,
    kCtrl = 2,
    kAlt = 4,
    kMeta = 8
  };
  bool down = true;
  int vk = 0;
  bool extended = false;
  bool repeat = false;
  unsigned modifiers = 0;
};

// What a browser backend must do.
class IWebViewBackend
{
public:
  // Receives the text a script returned (JSON), or nullptr when it failed.
  using ScriptResult = std::function<void(const char* result)>;

  virtual ~IWebViewBackend() = default;
  virtual bool Open(void* parent, int x, int y, int w, int h, float scale) = 0;
  virtual void Close() = 0;
  virtual void EvaluateJavaScript(const std::string& script, ScriptResult onResult = nullptr) = 0;
  // A script that carries the newest value of something (a parameter, a
  // meter), named by a key other than 0: a backend that queues may replace
  // an earlier script with the same key that it has not sent yet.
  virtual void EvaluateLatestJavaScript(uint64_t key, const std::string& script)
  {
    (void)key;
    EvaluateJavaScript(script);
  }
  // An HTML text of ours that is not the page (an error page): it gets no
  // bridge to the plug-in.
  virtual void LoadHTML(const std::string& html) = 0;
  virtual void LoadURL(const std::string& url) = 0;
  // The page's file; the page talks to the plug-in.
  virtual void LoadFile(const std::string& path) = 0;
  // The page itself from its text, held in memory, with the same bridge and
  // the same navigation lock as its file: for when the file cannot be made.
  virtual void LoadPageText(const std::string& html) = 0;
  virtual void SetBounds(int x, int y, int w, int h, float scale) = 0;
  virtual void SetEnableDevTools(bool enable) = 0;
  virtual void SetEnableContextMenus(bool enable) = 0;
  // Zooms the page by the display scale, so that it lays out in logical
  // pixels inside bounds given in physical ones.
  virtual void SetZoom(float scale) { (void)scale; }
  // Sends a key event to the host's top-level window; false when it cannot.
  virtual bool SendHostKey(const HostKeyEvent& key)
  {
    (void)key;
    return false;
  }
  // The desktop clipboard. Reading is asynchronous: onText gets the text
  // (valid UTF-8) or an empty text when there is none or it cannot be read,
  // exactly once (also when the view closes first).
  using ClipboardResult = std::function<void(const std::string& text)>;
  virtual bool SetClipboardText(const std::string& text)
  {
    (void)text;
    return false;
  }
  virtual void RequestClipboardText(ClipboardResult onText) { onText(std::string()); }
  // Delivers what the browser reported since the last call (page messages,
  // load events, script results) to the view. Never blocks.
  virtual void Pump() {}
  // A descriptor that becomes readable when Pump has work (-1: none).
  virtual int EventDescriptor() const { return -1; }
};

class IWebView
{
public:
  using BackendFactory = std::function<std::unique_ptr<IWebViewBackend>(IWebView& view)>;

  virtual ~IWebView() = default;

  // Which backend OpenWebView creates. Without one OpenWebView logs that
  // and opens nothing: every format names its own.
  void SetWebViewBackendFactory(BackendFactory factory);

  void* OpenWebView(void* parent, int x, int y, int w, int h, float scale = 1.f);
  void CloseWebView();
  bool IsWebViewOpen() const;

  // Sends a script to the page; dropped while no view is open.
  void EvaluateJavaScript(const std::string& script, IWebViewBackend::ScriptResult onResult = nullptr);
  // See IWebViewBackend::EvaluateLatestJavaScript.
  void EvaluateLatestJavaScript(uint64_t key, const std::string& script);
  void LoadHTML(const std::string& html);
  void LoadURL(const std::string& url);
  void LoadFile(const std::string& path);
  void LoadPageText(const std::string& html);
  void SetWebViewBounds(int x, int y, int w, int h, float scale = 1.f);
  void SetEnableDevTools(bool enable);
  void SetEnableDefaultContextMenus(bool enable);
  // Lets the backend deliver its pending events (see IWebViewBackend::Pump).
  void PumpWebView();
  // Key forwarding and the clipboard through the backend (see there); without
  // an open view a key goes nowhere and a read answers an empty text.
  bool SendHostKey(const HostKeyEvent& key);
  void SetWebViewZoom(float scale);
  bool SetClipboardText(const std::string& text);
  void RequestClipboardText(IWebViewBackend::ClipboardResult onText);

  // From the backend: the page posted a message (JSON text).
  virtual void OnMessageFromWebView(const char* json) = 0;
  // From the backend: the view exists and can load content.
  virtual void OnWebViewReady() {}
  // From the backend: the page finished loading.
  virtual void OnWebContentLoaded() {}
  // From the backend: the desktop's scale of the monitor showing the view.
  virtual void OnDisplayScale(float scale) { (void)scale; }

  // The current backend (null while closed); shared, so it stays alive for
  // as long as the caller holds it.
  std::shared_ptr<IWebViewBackend> GetWebViewBackend() const;

private:
  mutable std::mutex mBackendMutex;
  BackendFactory mBackendFactory;
  std::shared_ptr<IWebViewBackend> mBackend;
  bool mEnableDevTools = true;
  bool mEnableContextMenus = true;
};

} // namespace iplug
