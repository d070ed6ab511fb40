/*
 * Opening a recorder marks it open and records its parent and bounds; scripts are stored in order,
 * along with any result callbacks they carry.
 */
#include "support/RecordingWebViewBackend.h"

namespace odl::test
{

iplug::IWebView::BackendFactory RecordingWebViewBackend::Factory()
{
  return [](iplug::IWebView&) -> std::unique_ptr<iplug::IWebViewBackend>
  { return std::make_unique<RecordingWebViewBackend>(); };
}

std::shared_ptr<RecordingWebViewBackend> RecordingWebViewBackend::OpenIn(iplug::IWebView& view, int w, int h)
{
  view.SetWebViewBackendFactory(Factory());
  if (!view.OpenWebView(nullptr, 0, 0, w, h))
    return nullptr;
  // The cast relies on the view having just been given Factory(), which only makes
  // RecordingWebViewBackend objects.
  return std::static_pointer_cast<RecordingWebViewBackend>(view.GetWebViewBackend());
}

bool RecordingWebViewBackend::Open(void* parent, int x, int y, int w, int h, float scale)
{
  mOpen = true;
  mParent = parent;
  // Open stores its bounds through SetBounds, so opening and resizing fill the same fields.
  SetBounds(x, y, w, h, scale);
  return true;
}

void RecordingWebViewBackend::EvaluateJavaScript(const std::string& script, ScriptResult onResult)
{
  mScripts.push_back(script);
  // Nothing here calls the callback. A script without one adds no entry, so positions in
  // mResultCallbacks need not match those in mScripts.
  if (onResult)
    mResultCallbacks.push_back(std::move(onResult));
}

void RecordingWebViewBackend::SetBounds(int x, int y, int w, int h, float scale)
{
  mX = x;
  mY = y;
  mW = w;
  mH = h;
  mScale = scale;
}

} // namespace odl::test
