#include "platform/IWebView.h"

namespace iplug
{

bool RecordingWebViewBackend::Open(void* parent, int x, int y, int w, int h, float scale)
{
  mOpen = true;
  mParent = parent;
  SetBounds(x, y, w, h, scale);
  return true;
}

void RecordingWebViewBackend::SetBounds(int x, int y, int w, int h, float scale)
{
  mX = x;
  mY = y;
  mW = w;
  mH = h;
  mScale = scale;
}

void* IWebView::OpenWebView(void* parent, int x, int y, int w, int h, float scale)
{
  if (mBackend)
    CloseWebView();
  mBackend = mBackendFactory ? mBackendFactory() : std::make_unique<RecordingWebViewBackend>();
  if (!mBackend)
    return nullptr;
  mBackend->SetEnableDevTools(mEnableDevTools);
  mBackend->SetEnableContextMenus(mEnableContextMenus);
  if (!mBackend->Open(parent, x, y, w, h, scale))
  {
    mBackend.reset();
    return nullptr;
  }
  OnWebViewReady();
  return mBackend.get();
}

void IWebView::CloseWebView()
{
  if (mBackend)
  {
    mBackend->Close();
    mBackend.reset();
  }
}

void IWebView::EvaluateJavaScript(const std::string& script)
{
  if (mBackend)
    mBackend->EvaluateJavaScript(script);
}

void IWebView::LoadHTML(const std::string& html)
{
  if (mBackend)
    mBackend->LoadHTML(html);
}

void IWebView::LoadURL(const std::string& url)
{
  if (mBackend)
    mBackend->LoadURL(url);
}

void IWebView::LoadFile(const std::string& path)
{
  if (mBackend)
    mBackend->LoadFile(path);
}

void IWebView::SetWebViewBounds(int x, int y, int w, int h, float scale)
{
  if (mBackend)
    mBackend->SetBounds(x, y, w, h, scale);
}

void IWebView::SetEnableDevTools(bool enable)
{
  mEnableDevTools = enable;
  if (mBackend)
    mBackend->SetEnableDevTools(enable);
}

void IWebView::SetEnableDefaultContextMenus(bool enable)
{
  mEnableContextMenus = enable;
  if (mBackend)
    mBackend->SetEnableContextMenus(enable);
}

} // namespace iplug
