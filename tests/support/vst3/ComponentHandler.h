#pragma once
// A VST3 host-side object for the tests (see support/Vst3HostObjects.h).

#include <utility>
#include <vector>

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "support/vst3/Vst3FUnknown.h"

namespace odl::test
{

using namespace Steinberg;
using namespace Steinberg::Vst;

// Records the edits the controller performs.
class ComponentHandler : public IComponentHandler
{
public:
  tresult PLUGIN_API beginEdit(ParamID id) override;
  tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) override;
  tresult PLUGIN_API endEdit(ParamID id) override;
  tresult PLUGIN_API restartComponent(int32 flags) override;
  ODLTEST_FUNKNOWN(IComponentHandler)
  std::vector<std::pair<ParamID, ParamValue>> mEdits;
};

} // namespace odl::test
