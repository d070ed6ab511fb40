#pragma once
// IModuleDiagnostics: a private interface of the test host's own build of the
// module (OndrelDiagnostics.vst3, never shipped), through which the test host
// watches and steers instance creation. The shipped bundles do not answer it.
//
// Reached with factory->queryInterface(IModuleDiagnostics_iid, ...). The
// counters cover the whole process; the two knobs only affect later creations.

#include "pluginterfaces/base/funknown.h"

namespace iplug
{

class IModuleDiagnostics : public Steinberg::FUnknown
{
public:
  // Instances constructed so far (successful or not).
  virtual Steinberg::int32 PLUGIN_API getConstructionCount() = 0;
  // The largest number of constructions seen running at the same moment.
  virtual Steinberg::int32 PLUGIN_API getMaxOverlappingConstructions() = 0;
  // Wrapper objects alive right now (created and not yet fully released).
  virtual Steinberg::int32 PLUGIN_API getLiveInstanceCount() = 0;
  // Holds each later construction open for this long, so that overlapping
  // creations would be seen.
  virtual void PLUGIN_API setConstructionDelayMs(Steinberg::int32 ms) = 0;
  // The next construction throws from inside the plug-in's construction.
  virtual void PLUGIN_API failNextConstruction() = 0;
  // The code path the engine renders new instances' voices on, as the
  // module's engine decides it: 0 scalar, 1 SSE2, 2 AVX2.
  virtual Steinberg::int32 PLUGIN_API getDefaultVoicePath() = 0;
};

DECLARE_CLASS_IID(IModuleDiagnostics, 0x5A1C0D3E, 0x7B2F4C61, 0x9E84D0A2, 0x3C6B51F7)

} // namespace iplug
