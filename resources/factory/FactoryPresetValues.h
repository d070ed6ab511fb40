#pragma once
// The parameter values of a designed factory preset: plain values of the
// parameters its design names, and the normalized values of all 189 synth
// parameters (defaults, then the design) through the parameters' own shapes,
// doubles rounded to six decimals. Shared by the table generator and the
// level measurement.

#include <map>
#include <vector>

#include "FactorySoundDesign.h"
#include "platform/IPlugAPIBase.h"

namespace odl::factory
{

std::map<int, double> PlainValues(const PatchDesign& d);
std::vector<double> NormalizedValues(iplug::IPluginBase& plug, const PatchDesign& d);

} // namespace odl::factory
