#pragma once
// Vst3InstanceCreator: makes plug-in instances for the factory. Every
// construction in the process runs under one construction lock (a mutex made
// on first use), so constructions never overlap; the lock also guards the
// first-instance work of the plug-in's constructor. A construction that throws
// yields no instance and an error text, never an exception for the host.

#include <mutex>
#include <string>

#include "platform/vst3/Vst3ModuleExtension.h"

namespace iplug
{

class Vst3InstanceCreator
{
public:
  using MakePlug = Vst3ModuleExtension::MakePlug;

  static Vst3InstanceCreator& Instance();

  // Constructs one plug-in object and its wrapper under the construction lock.
  // Returns the wrapper's IAudioProcessor with one reference, or null with the
  // reason in error.
  Steinberg::FUnknown* Create(Steinberg::FUnknown* hostContext, MakePlug make, std::string& error);

private:
  Vst3InstanceCreator() = default;
  static std::mutex& ConstructionLock();
};

} // namespace iplug
