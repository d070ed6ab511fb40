#pragma once
// Vst3ModuleExtension: the two points where a build of the module may add to
// what hosts see of it: each construction of a plug-in object, and interfaces
// of the factory beyond the SDK's. The shipped bundles add nothing
// (Vst3ModuleExtension.cpp). The test host's own build of the module links
// another definition in its place, which watches and steers constructions;
// it never reaches a shipped bundle.
//
// Threads: Construct runs under the module's construction lock, on the
// host's thread that creates the instance; FactoryInterface from any thread.

#include "platform/IPlugConfig.h"
#include "pluginterfaces/base/funknown.h"

namespace iplug
{

class IPlugVST3;

class Vst3ModuleExtension
{
public:
  using MakePlug = IPlugVST3* (*)(const InstanceInfo& info);

  // Makes one plug-in object with make (null when make is null or gives none).
  // May throw: the creator turns an exception into a failed creation.
  static IPlugVST3* Construct(MakePlug make, const InstanceInfo& info);
  // What the factory answers for interface ids it does not know (null: nothing).
  // Lives as long as the module.
  static Steinberg::FUnknown* FactoryInterface();
};

} // namespace iplug
