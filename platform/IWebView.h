#pragma once
// IWebView: the browser view that shows the editor page. The platform-neutral
// part keeps the settings and routes calls to a backend; the backend is the
// real embedded browser (WebKitGTK, in a helper process for the plug-ins) or,
// in tests, a recording backend that keeps what it was asked to do.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace iplug
{

// What a browser backend must do. Called on the UI thread.
class IWebViewBackend
{
public:
  virtual ~IWebViewBackend() = default;
  virtual bool Open(void* parent, int x, int y, int w, int h, float scale) = 0;
  virtual void Close() = 0;
  virtual void EvaluateJavaScript(const std::string& script) = 0;
  virtual void LoadHTML(const std::string& html) = 0;
  virtual void LoadURL(const std::string& url) = 0;
  virtual void LoadFile(const std::string& path) = 0;
  virtual void SetBounds(int x, int y, int w, int h, float scale) = 0;
  virtual void SetEnableDevTools(bool enable) = 0;
  virtual void SetEnableContextMenus(bool enable) = 0;
};

// Keeps every call, for tests.
class RecordingWebViewBackend : public IWebViewBackend
{
public:
  bool Open(void* parent, int x, int y, int w, int h, float scale) override;
  void Close() override { mOpen = false; }
  void EvaluateJavaScript(const std::string& script) override { mScripts.push_back(script); }
  void LoadHTML(const std::string& html) override { mLoadedHtml = html; }
  void LoadURL(const std::string& url) override { mLoadedUrl = url; }
  void LoadFile(const std::string& path) override { mLoadedFile = path; }
  void SetBounds(int x, int y, int w, int h, float scale) override;
  void SetEnableDevTools(bool enable) override { mDevTools = enable; }
  void SetEnableContextMenus(bool enable) override { mContextMenus = enable; }

  bool mOpen = false;
  void* mParent = nullptr;
  int mX = 0, mY = 0, mW = 0, mH = 0;
  float mScale = 1.f;
  bool mDevTools = true;
  bool mContextMenus = true;
  std::vector<std::string> mScripts;
  std::string mLoadedHtml, mLoadedUrl, mLoadedFile;
};

class IWebView
{
public:
  using BackendFactory = std::function<std::unique_ptr<IWebViewBackend>()>;

  virtual ~IWebView() = default;

  // Which backend OpenWebView creates. Without one, a recording backend.
  void SetWebViewBackendFactory(BackendFactory factory) { mBackendFactory = std::move(factory); }

  void* OpenWebView(void* parent, int x, int y, int w, int h, float scale = 1.f);
  void CloseWebView();
  bool IsWebViewOpen() const { return mBackend != nullptr; }

  // Sends a script to the page; dropped while no view is open.
  void EvaluateJavaScript(const std::string& script);
  void LoadHTML(const std::string& html);
  void LoadURL(const std::string& url);
  void LoadFile(const std::string& path);
  void SetWebViewBounds(int x, int y, int w, int h, float scale = 1.f);
  void SetEnableDevTools(bool enable);
  bool GetEnableDevTools() const { return mEnableDevTools; }
  void SetEnableDefaultContextMenus(bool enable);
  bool GetEnableDefaultContextMenus() const { return mEnableContextMenus; }

  // From the backend: the page posted a message (JSON text).
  virtual void OnMessageFromWebView(const char* json) = 0;
  // From the backend: the view exists and can load content.
  virtual void OnWebViewReady() {}
  // From the backend: the page finished loading.
  virtual void OnWebContentLoaded() {}

  IWebViewBackend* GetWebViewBackend() const { return mBackend.get(); }

private:
  BackendFactory mBackendFactory;
  std::unique_ptr<IWebViewBackend> mBackend;
  bool mEnableDevTools = true;
  bool mEnableContextMenus = true;
};

} // namespace iplug
