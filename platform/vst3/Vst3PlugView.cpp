/*
 * Puts the plug-in's editor into the X11 window a VST3 host gives, and watches the editor helper's
 * descriptor on the host's run loop. The view holds a reference on its owning component for its
 * whole life, and reports each open (with the current run loop) and each close to it. attached and
 * setFrame start the watch once a run loop and an attached window both exist; removed and setFrame
 * end it first.
 */
#include "platform/vst3/Vst3PlugView.h"

#include <atomic>
#include <cstring>

#include "platform/IPlugVST3.h"
#include "platform/vst3/Vst3Component.h"
#include "platform/vst3/Vst3Guard.h"

namespace iplug
{

using namespace Steinberg;

// Watches the helper's socket on the host's run loop. Reference counted (the
// host may hold it a little longer than we do); it forgets the plug-in when
// unregistered, so a late call does nothing.
class Vst3PlugView::FdHandler : public Linux::IEventHandler
{
public:
  explicit FdHandler(IPlugVST3* plug)
      : mPlug(plug)
  {
  }
  virtual ~FdHandler() = default;
  void Disconnect() { mPlug.store(nullptr); }

  void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override
  {
    (void)fd;
    // Keeps the handler alive through the call even if every other reference goes meanwhile.
    addRef();
    Vst3Guard::Call("onFDIsSet", 0,
                    [this]
                    {
                      if (IPlugVST3* plug = mPlug.load())
                        plug->PumpWebView();
                      return 0;
                    });
    release();
  }

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (FUnknownPrivate::iidEqual(iid, Linux::IEventHandler::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
    {
      addRef();
      *obj = static_cast<Linux::IEventHandler*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return static_cast<uint32>(++mRefCount); }
  uint32 PLUGIN_API release() override
  {
    const int32 left = --mRefCount;
    if (left == 0)
      delete this;
    return static_cast<uint32>(left);
  }

private:
  std::atomic<IPlugVST3*> mPlug;
  // Starts at 1, the creator's reference; whichever release reaches zero deletes the handler.
  std::atomic<int32> mRefCount{1};
};

Vst3PlugView::Vst3PlugView(Vst3Component& owner, IPlugVST3& plug)
    : mOwner(owner)
    , mPlug(plug)
{
  // Given back as the destructor's last step.
  mOwner.addRef();
  rect = ViewRect(0, 0, plug.GetEditorWidth(), plug.GetEditorHeight());
}

Vst3PlugView::~Vst3PlugView()
{
  // The host skipped removed: run it so the watch ends and the window closes before the run loop
  // is released.
  if (isAttached())
    removed();
  setFrame(nullptr);
  mOwner.ViewClosed(this);
  mOwner.release();
}

tresult PLUGIN_API Vst3PlugView::isPlatformTypeSupported(FIDString type)
{
  return (type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Vst3PlugView::attached(void* parent, FIDString type)
{
  auto body = [&]() -> tresult
  {
    // If OpenWindow fails the base is never marked attached, so a later attach may try again.
    if (!parent || isPlatformTypeSupported(type) != kResultTrue || isAttached())
      return kResultFalse;
    if (!mPlug.OpenWindow(parent))
      return kResultFalse;
    CPluginView::attached(parent, type);
    mOwner.ViewOpened(this, mRunLoop);
    WatchHelper();
    return kResultOk;
  };
  return Vst3Guard::Call("attached", kResultFalse, body);
}

tresult PLUGIN_API Vst3PlugView::removed()
{
  auto body = [&]() -> tresult
  {
    UnwatchHelper();
    mPlug.CloseEditorWindow();
    mOwner.ViewClosed(this);
    return CPluginView::removed();
  };
  return Vst3Guard::Call("removed", kInternalError, body);
}

tresult PLUGIN_API Vst3PlugView::getSize(ViewRect* size)
{
  if (!size)
    return kInvalidArgument;
  *size = ViewRect(0, 0, mPlug.GetEditorWidth(), mPlug.GetEditorHeight());
  return kResultOk;
}

tresult PLUGIN_API Vst3PlugView::onSize(ViewRect* newSize)
{
  if (!newSize)
    return kInvalidArgument;
  auto body = [&]() -> tresult
  {
    rect = *newSize;
    const int w = newSize->getWidth(), h = newSize->getHeight();
    // The rect is kept for any size, but only a positive size of an attached view resizes the
    // parent client area.
    if (w > 0 && h > 0 && isAttached())
      mPlug.SetParentClientSize(w, h);
    mPlug.OnParentWindowResize(w, h);
    return kResultOk;
  };
  return Vst3Guard::Call("onSize", kInternalError, body);
}

tresult PLUGIN_API Vst3PlugView::checkSizeConstraint(ViewRect* r)
{
  if (!r)
    return kInvalidArgument;
  int w = r->getWidth(), h = r->getHeight();
  mPlug.ConstrainEditorSize(w, h);
  // Keeps the origin: if ConstrainEditorSize turns 100 x 50 into 200 x 150, a rect at left 10, top
  // 20 ends at right 210, bottom 170.
  r->right = r->left + w;
  r->bottom = r->top + h;
  return kResultTrue;
}

tresult PLUGIN_API Vst3PlugView::setFrame(IPlugFrame* frame)
{
  // Moving the idle timer to the frame's run loop and watching the helper
  // allocate: a failure there must not reach the host.
  auto body = [&]() -> tresult
  {
    // The handler sits on the old run loop, so it must be unregistered before that loop is
    // released.
    UnwatchHelper();
    if (mRunLoop)
    {
      mRunLoop->release();
      mRunLoop = nullptr;
    }
    CPluginView::setFrame(frame);
    if (frame)
    {
      Linux::IRunLoop* runLoop = nullptr;
      if (frame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&runLoop)) == kResultOk && runLoop)
        mRunLoop = runLoop; // keeps the reference queryInterface gave us
    }
    // Tells the owner about the new run loop and resumes watching on it.
    if (isAttached())
    {
      mOwner.ViewOpened(this, mRunLoop);
      WatchHelper();
    }
    return kResultTrue;
  };
  return Vst3Guard::Call("setFrame", kInternalError, body);
}

tresult PLUGIN_API Vst3PlugView::setContentScaleFactor(ScaleFactor factor)
{
  return Vst3Guard::Call("setContentScaleFactor", kResultFalse,
                         [&]() -> tresult
                         {
                           // The negated test also turns away NaN.
                           if (!(factor > 0.f) || factor > 16.f)
                             return kInvalidArgument;
                           mPlug.SetHostContentScale(factor);
                           return kResultTrue;
                         });
}

bool Vst3PlugView::RequestResize(int width, int height)
{
  if (!plugFrame || width <= 0 || height <= 0)
    return false;
  ViewRect r(0, 0, width, height);
  return plugFrame->resizeView(this, &r) == kResultTrue;
}

void Vst3PlugView::WatchHelper()
{
  // No watch without a run loop, twice, or without a helper descriptor.
  if (!mRunLoop || mFdHandler)
    return;
  auto backend = mPlug.GetWebViewBackend();
  const int fd = backend ? backend->EventDescriptor() : -1;
  if (fd < 0)
    return;
  auto* handler = new FdHandler(&mPlug);
  if (mRunLoop->registerEventHandler(handler, fd) != kResultTrue)
  {
    // Refused: dropping the only reference deletes the handler.
    handler->release();
    return;
  }
  mFdHandler = handler;
}

void Vst3PlugView::UnwatchHelper()
{
  if (!mFdHandler)
    return;
  // First, so a call the host delivers late pumps nothing; the host may still hold a reference, so
  // release need not delete the handler.
  mFdHandler->Disconnect();
  if (mRunLoop)
    mRunLoop->unregisterEventHandler(mFdHandler);
  mFdHandler->release();
  mFdHandler = nullptr;
}

} // namespace iplug
