/*
 * Keeps one parameter's points in insertion order: addPoint appends without sorting or merging and
 * reports the new point's index, and getPoint refuses indices outside the list.
 */
#include "support/vst3/ParamValueQueue.h"

namespace odl::test
{

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
  if (index < 0 || index >= getPointCount())
    return kInvalidArgument;
  sampleOffset = mPoints[static_cast<size_t>(index)].first;
  value = mPoints[static_cast<size_t>(index)].second;
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
  mPoints.emplace_back(sampleOffset, value);
  index = getPointCount() - 1;
  return kResultOk;
}

} // namespace odl::test
