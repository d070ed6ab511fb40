/*
 * Routes the editor's web view calls to a backend made by a factory, with the factory, the current
 * backend and two settings under one mutex. Each call takes a shared copy of the backend and works
 * outside the lock, so a concurrent close cannot destroy it mid-call. With no view open, calls do
 * nothing, and clipboard reads answer an empty text.
 */
#include "platform/IWebView.h"

#include "platform/PlatformLog.h"

namespace iplug
{

void IWebView::SetWebViewBackendFactory(BackendFactory factory)
{
  std::lock_guard<std::mutex> lock(mBackendMutex);
  mBackendFactory = std::move(factory);
}

void* IWebView::OpenWebView(void* parent, int x, int y, int w, int h, float scale)
{
  // Any open view is closed first, so reopening never leaves two backends alive.
  CloseWebView();
  // These are copied under the lock so that the factory and Open run without it held.
  BackendFactory factory;
  bool devTools = false, contextMenus = false;
  {
    std::lock_guard<std::mutex> lock(mBackendMutex);
    factory = mBackendFactory;
    devTools = mEnableDevTools;
    contextMenus = mEnableContextMenus;
  }
  if (!factory)
  {
    PlatformLog::Write("IWebView: this format names no web view backend: the editor cannot open");
    return nullptr;
  }
  std::shared_ptr<IWebViewBackend> backend = factory(*this);
  if (!backend)
    return nullptr;
  // Settings made while closed reach the new backend before it opens.
  backend->SetEnableDevTools(devTools);
  backend->SetEnableContextMenus(contextMenus);
  if (!backend->Open(parent, x, y, w, h, scale))
    return nullptr;
  {
    // The backend is published only after Open succeeds, so a failed open leaves the view closed.
    std::lock_guard<std::mutex> lock(mBackendMutex);
    mBackend = backend;
  }
  // This is called outside the lock, so an override may call back into this view, for example to
  // load the page.
  OnWebViewReady();
  return backend.get();
}

void IWebView::CloseWebView()
{
  std::shared_ptr<IWebViewBackend> backend;
  {
    std::lock_guard<std::mutex> lock(mBackendMutex);
    // The backend is taken out under the lock and closed outside it; calls still holding a copy
    // keep it alive until they return.
    backend = std::move(mBackend);
    mBackend.reset();
  }
  if (backend)
    backend->Close();
}

bool IWebView::IsWebViewOpen() const
{
  std::lock_guard<std::mutex> lock(mBackendMutex);
  return mBackend != nullptr;
}

std::shared_ptr<IWebViewBackend> IWebView::GetWebViewBackend() const
{
  std::lock_guard<std::mutex> lock(mBackendMutex);
  return mBackend;
}

void IWebView::EvaluateJavaScript(const std::string& script, IWebViewBackend::ScriptResult onResult)
{
  if (auto backend = GetWebViewBackend())
    backend->EvaluateJavaScript(script, std::move(onResult));
}

void IWebView::EvaluateLatestJavaScript(uint64_t key, const std::string& script)
{
  if (auto backend = GetWebViewBackend())
    backend->EvaluateLatestJavaScript(key, script);
}

void IWebView::LoadHTML(const std::string& html)
{
  if (auto backend = GetWebViewBackend())
    backend->LoadHTML(html);
}

void IWebView::LoadURL(const std::string& url)
{
  if (auto backend = GetWebViewBackend())
    backend->LoadURL(url);
}

void IWebView::LoadFile(const std::string& path)
{
  if (auto backend = GetWebViewBackend())
    backend->LoadFile(path);
}

void IWebView::LoadPageText(const std::string& html)
{
  if (auto backend = GetWebViewBackend())
    backend->LoadPageText(html);
}

void IWebView::SetWebViewBounds(int x, int y, int w, int h, float scale)
{
  if (auto backend = GetWebViewBackend())
    backend->SetBounds(x, y, w, h, scale);
}

void IWebView::SetEnableDevTools(bool enable)
{
  std::shared_ptr<IWebViewBackend> backend;
  {
    std::lock_guard<std::mutex> lock(mBackendMutex);
    // The setting is stored even while closed, so the next OpenWebView applies it.
    mEnableDevTools = enable;
    backend = mBackend;
  }
  if (backend)
    backend->SetEnableDevTools(enable);
}

void IWebView::SetEnableDefaultContextMenus(bool enable)
{
  std::shared_ptr<IWebViewBackend> backend;
  {
    std::lock_guard<std::mutex> lock(mBackendMutex);
    mEnableContextMenus = enable;
    backend = mBackend;
  }
  if (backend)
    backend->SetEnableContextMenus(enable);
}

bool IWebView::SendHostKey(const HostKeyEvent& key)
{
  auto backend = GetWebViewBackend();
  return backend && backend->SendHostKey(key);
}

void IWebView::SetWebViewZoom(float scale)
{
  if (auto backend = GetWebViewBackend())
    backend->SetZoom(scale);
}

bool IWebView::SetClipboardText(const std::string& text)
{
  auto backend = GetWebViewBackend();
  return backend && backend->SetClipboardText(text);
}

void IWebView::RequestClipboardText(IWebViewBackend::ClipboardResult onText)
{
  // Without a backend the callback still runs once, with an empty text.
  if (auto backend = GetWebViewBackend())
    backend->RequestClipboardText(std::move(onText));
  else
    onText(std::string());
}

void IWebView::PumpWebView()
{
  if (auto backend = GetWebViewBackend())
    backend->Pump();
}

} // namespace iplug
