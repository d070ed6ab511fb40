#pragma once
// A VST3 host-side object for the tests (see support/Vst3HostObjects.h).

#include <utility>
#include <vector>

#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "support/vst3/Vst3FUnknown.h"

namespace odl::test
{

using namespace Steinberg;
using namespace Steinberg::Vst;

// One parameter's points of a block, as a host fills them.
class ParamValueQueue : public IParamValueQueue
{
public:
  explicit ParamValueQueue(ParamID id)
      : mId(id)
  {
  }
  ParamID PLUGIN_API getParameterId() override { return mId; }
  int32 PLUGIN_API getPointCount() override { return static_cast<int32>(mPoints.size()); }
  tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
  tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) override;
  ODLTEST_FUNKNOWN(IParamValueQueue)

private:
  ParamID mId;
  std::vector<std::pair<int32, ParamValue>> mPoints;
};

} // namespace odl::test
