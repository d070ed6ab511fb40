#pragma once
// A VST3 host-side object for the tests (see support/Vst3HostObjects.h).

#include <vector>

#include "pluginterfaces/gui/iplugview.h"
#include "support/vst3/RunLoop.h"
#include "support/vst3/Vst3FUnknown.h"

namespace odl::test
{

using namespace Steinberg;

// The host's frame around an editor view: it records the sizes the view asks
// for, and offers a run loop when given one.
class PlugFrame : public IPlugFrame
{
public:
  explicit PlugFrame(RunLoop* runLoop = nullptr)
      : mRunLoop(runLoop)
  {
  }
  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
  std::vector<ViewRect> mResizes;

private:
  RunLoop* mRunLoop;
};

} // namespace odl::test
