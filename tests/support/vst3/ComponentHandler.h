#pragma once
// A VST3 host-side object for the tests (see support/Vst3HostObjects.h).

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "support/vst3/Vst3FUnknown.h"

namespace odl::test
{

using namespace Steinberg;
using namespace Steinberg::Vst;

// Records the edits the controller performs; a test may act on each
// performed edit as its host would (mOnPerform).
class ComponentHandler : public IComponentHandler
{
public:
  tresult PLUGIN_API beginEdit(ParamID id) override;
  tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) override;
  tresult PLUGIN_API endEdit(ParamID id) override;
  tresult PLUGIN_API restartComponent(int32 flags) override;
  ODLTEST_FUNKNOWN(IComponentHandler)
  std::vector<std::pair<ParamID, ParamValue>> mEdits;
  // Every call in order: "begin 0", "perform 0", "end 0".
  std::vector<std::string> mCalls;
  std::function<void(ParamID, ParamValue)> mOnPerform;
};

} // namespace odl::test
