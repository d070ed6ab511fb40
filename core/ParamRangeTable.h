#pragma once
// The process-wide table of the 378 parameter ranges. The declarations take
// each parameter's minimum, maximum and default from it, and the patch and
// tone dispatchers turn normalized values into engine values through it.
//
// Built once by the first plug-in constructor, before any parameter is
// declared, and read-only afterwards, so every thread reads it without a lock.
// Until it is built every record reads as all zero.

#include <cstdint>

#include "core/ParamCurves.h"

namespace iplug
{
class IPluginBase;
}

namespace odl
{

struct ParamRange
{
  double minimum = 0.0;
  double maximum = 0.0;
  double defaultValue = 0.0;
  // Power applied to the normalized value by the plain linear mapping.
  double exponent = 0.0;
  // Enumerations: the value is a number 0..stepCount-1.
  bool discrete = false;
  int32_t stepCount = 0;
  // When set the plain mapping is minimum * (maximum / minimum)^x.
  bool logarithmic = false;
  ParamCurve curve = nullptr;
};

// Fills the table; calls after the first completed one do nothing. Safe to
// call from several threads at once.
void BuildParamRangeTable();

// The record of a parameter; an index outside 0..377 gives an all-zero
// record without a curve.
const ParamRange& GetParamRange(int index);

// The engine value of a parameter at a normalized value (clamped to 0..1):
// the enumeration value number for discrete entries, else the curve's value or
// the linear mapping. 0 for an index outside 0..377; the default for NaN.
double ParamValueFromNormalized(int index, double normalized);

// Reads a parameter's current normalized value (through its shape, 0..1) for
// the MKS-80 message builders, which call it with (index, context).
using ParamValueGetter = double (*)(int32_t index, void* context);

// The current normalized value of a parameter of the plug-in object; 0 for
// an index that names no parameter.
double GetParamNormalized(const iplug::IPluginBase& plug, int32_t index);
// As a ParamValueGetter whose context is the iplug::IPluginBase.
double PluginParamValueGetter(int32_t index, void* plug);

// The context of ToneParamValueGetter.
struct ToneParamGetterContext
{
  const iplug::IPluginBase* plug = nullptr;
  bool lowerTone = false;
};
// As a ParamValueGetter for builders written for the Upper tone: with
// lowerTone set it reads the Lower tone's parameter (index + 49) instead.
double ToneParamValueGetter(int32_t index, void* context);

} // namespace odl
