/*
 * Groups points by parameter: Add finds or creates the parameter's queue and then appends the
 * point, so two Adds for one id share a queue.
 */
#include "support/vst3/ParameterChanges.h"

namespace odl::test
{

void ParameterChanges::Add(ParamID id, int32 offset, ParamValue value)
{
  int32 index = 0;
  IParamValueQueue* queue = addParameterData(id, index);
  queue->addPoint(offset, value, index);
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index)
{
  if (index < 0 || index >= getParameterCount())
    return nullptr;
  return &mQueues[static_cast<size_t>(index)];
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
  // A linear search keeps ids unique; a repeated id returns its existing queue and index.
  for (size_t i = 0; i < mQueues.size(); ++i)
  {
    if (mQueues[i].getParameterId() == id)
    {
      index = static_cast<int32>(i);
      return &mQueues[i];
    }
  }
  mQueues.emplace_back(id);
  index = getParameterCount() - 1;
  return &mQueues.back();
}

} // namespace odl::test
