#pragma once
// Declares the 378 host parameters of the plug-in object: names, groups,
// labels, ranges, steps, shapes, value texts and automation flags.
//
// Called only by the plug-in constructor, on the UI thread, after
// BuildParamRangeTable: minimum, maximum and default of every continuous
// parameter come from GetParamRange.

#include <string>

#include "core/ParamRangeTable.h"
#include "core/ParamShapes.h"
#include "platform/IPlugParameter.h"

namespace iplug
{
class IPluginBase;
}

namespace odl
{

// Fills in the attributes of every parameter, in the fixed declaration order.
// effectEdition changes only the default of "Master" (0 dB).
void DeclareAllParams(iplug::IPluginBase& plug, bool effectEdition);

// A continuous parameter with the range and default of GetParamRange(index),
// the linear shape and the custom unit. The step also sets the number of
// decimals shown.
void InitParamFromRange(iplug::IPluginBase& plug, int index, const char* name, double step, const char* label,
                        int flags, const char* group);
void InitShapedParamFromRange(iplug::IPluginBase& plug, int index, const char* name, double step, const char* label,
                              int flags, const char* group, const iplug::IParam::Shape& shape);
void InitShapedParamFromRangeWithUnit(iplug::IPluginBase& plug, int index, const char* name, double step,
                                      const char* label, int flags, const char* group,
                                      const iplug::IParam::Shape& shape, iplug::IParam::EParamUnit unit);
// The 22 tempo-sync note lengths, "8/1" .. "1/64T", default "1/4".
void InitSyncDivParam(iplug::IPluginBase& plug, int index, const char* name, const char* group);

std::string JoinWithSpace(const std::string& first, const std::string& second);

// The 49 tone parameters of one layer at firstIndex + offset, named and
// grouped with the prefix ("Upper" or "Lower").
void DeclareToneParams(iplug::IPluginBase& plug, int firstIndex, const char* prefix);

} // namespace odl
