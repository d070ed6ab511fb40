#pragma once
// Vst3PlugView: the editor view a VST3 host opens. On Linux the host hands
// us its X11 window; the plug-in's web view (the editor helper process)
// embeds itself there. The view takes the run loop that the host offers
// through its frame: the idle tick moves onto it, and the helper's socket is
// watched there so page messages arrive on the host's UI thread at once.
//
// Threads: every call comes from the host's UI thread.

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/common/pluginview.h"

namespace iplug
{

class Vst3Component;
class IPlugVST3;

class Vst3PlugView : public Steinberg::CPluginView, public Steinberg::IPlugViewContentScaleSupport
{
public:
  OBJ_METHODS(Vst3PlugView, Steinberg::CPluginView)
  DEFINE_INTERFACES
  DEF_INTERFACE(Steinberg::IPlugViewContentScaleSupport)
  END_DEFINE_INTERFACES(Steinberg::CPluginView)
  REFCOUNT_METHODS(Steinberg::CPluginView)

  Vst3PlugView(Vst3Component& owner, IPlugVST3& plug);
  ~Vst3PlugView() override;

  Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
  Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
  Steinberg::tresult PLUGIN_API removed() override;
  Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
  Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
  Steinberg::tresult PLUGIN_API canResize() override { return Steinberg::kResultTrue; }
  Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;
  Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
  // The host's display scale for the editor (it may call this at any time).
  Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

  // Asks the host to give the view this size (the plug-in's EditorResize).
  bool RequestResize(int width, int height);

  class FdHandler;

private:
  void WatchHelper();
  void UnwatchHelper();

  Vst3Component& mOwner;
  IPlugVST3& mPlug;
  Steinberg::Linux::IRunLoop* mRunLoop = nullptr;
  FdHandler* mFdHandler = nullptr;
};

} // namespace iplug
