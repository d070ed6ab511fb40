#pragma once
// Vst3InstanceCreator: makes plug-in instances for the factory. Every
// construction in the process runs under one construction lock (a mutex made
// on first use), so constructions never overlap; the lock also guards the
// first-instance work of the plug-in's constructor. A construction that throws
// yields no instance and an error text, never an exception for the host.
//
// It also answers IModuleDiagnostics, our own test host's view of creation.

#include <atomic>
#include <mutex>
#include <string>

#include "platform/IPlugConfig.h"
#include "platform/vst3/Vst3ModuleDiagnostics.h"

namespace iplug
{

class IPlugVST3;

class Vst3InstanceCreator : public IModuleDiagnostics
{
public:
  using MakePlug = IPlugVST3* (*)(const InstanceInfo& info);
  // The engine's answer to getDefaultVoicePath (the module sets it).
  using VoicePathProbe = Steinberg::int32 (*)();

  static Vst3InstanceCreator& Instance();

  // Constructs one plug-in object and its wrapper under the construction lock.
  // Returns the wrapper's IAudioProcessor with one reference, or null with the
  // reason in error.
  Steinberg::FUnknown* Create(Steinberg::FUnknown* hostContext, MakePlug make, std::string& error);

  // IModuleDiagnostics
  Steinberg::int32 PLUGIN_API getConstructionCount() override { return mConstructions.load(); }
  Steinberg::int32 PLUGIN_API getMaxOverlappingConstructions() override { return mMaxOverlap.load(); }
  Steinberg::int32 PLUGIN_API getLiveInstanceCount() override;
  void PLUGIN_API setConstructionDelayMs(Steinberg::int32 ms) override { mDelayMs.store(ms < 0 ? 0 : ms); }
  void PLUGIN_API failNextConstruction() override { mFailNext.store(true); }
  Steinberg::int32 PLUGIN_API getDefaultVoicePath() override;
  void SetVoicePathProbe(VoicePathProbe probe) { mVoicePathProbe.store(probe); }

  // FUnknown: a process-wide object; counting only.
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
  Vst3InstanceCreator() = default;
  virtual ~Vst3InstanceCreator() = default;
  static std::mutex& ConstructionLock();

  std::atomic<Steinberg::int32> mConstructions{0};
  std::atomic<Steinberg::int32> mInProgress{0};
  std::atomic<Steinberg::int32> mMaxOverlap{0};
  std::atomic<Steinberg::int32> mDelayMs{0};
  std::atomic<bool> mFailNext{false};
  std::atomic<VoicePathProbe> mVoicePathProbe{nullptr};
};

} // namespace iplug
