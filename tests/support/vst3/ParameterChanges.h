#pragma once
// A VST3 host-side object for the tests (see support/Vst3HostObjects.h).

#include <vector>

#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "support/vst3/ParamValueQueue.h"
#include "support/vst3/Vst3FUnknown.h"

namespace odl::test
{

using namespace Steinberg;
using namespace Steinberg::Vst;

// The parameter changes of one block: one queue per parameter, in the order
// the parameters were first added.
class ParameterChanges : public IParameterChanges
{
public:
  ParameterChanges() { mQueues.reserve(64); }
  void Add(ParamID id, int32 offset, ParamValue value);
  int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(mQueues.size()); }
  IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
  IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override;
  ODLTEST_FUNKNOWN(IParameterChanges)

private:
  std::vector<ParamValueQueue> mQueues;
};

} // namespace odl::test
