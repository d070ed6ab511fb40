#pragma once
// A VST3 host-side object for the tests (see support/Vst3HostObjects.h).

#include "pluginterfaces/vst/ivsthostapplication.h"
#include "support/vst3/RunLoop.h"
#include "support/vst3/Vst3FUnknown.h"

namespace odl::test
{

using namespace Steinberg;
using namespace Steinberg::Vst;

// The host context: IHostApplication, and the run loop when one is given.
class HostContext : public IHostApplication
{
public:
  explicit HostContext(RunLoop* runLoop = nullptr)
      : mRunLoop(runLoop)
  {
  }
  tresult PLUGIN_API getName(String128 name) override;
  tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) override;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

private:
  RunLoop* mRunLoop;
};

} // namespace odl::test
