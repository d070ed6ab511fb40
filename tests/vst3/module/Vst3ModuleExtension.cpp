// The test host's build of the module: the shipped module's extension
// replaced by one that answers IModuleDiagnostics (see Vst3ModuleDiagnostics.h)
// from the factory and counts, delays or fails each construction.

#include "platform/vst3/Vst3ModuleExtension.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "engine/VoiceBank.h"
#include "platform/IPlugVST3.h"
#include "platform/vst3/Vst3Component.h"
#include "vst3/module/Vst3ModuleDiagnostics.h"

namespace iplug
{

using namespace Steinberg;

namespace
{

// Process-wide, for the module's life; its knobs and counters are atomic, as
// the host may create instances from several threads.
class ModuleDiagnostics : public IModuleDiagnostics
{
public:
  // Counts this construction, records the peak number of constructions in progress together, waits
  // for any requested delay, then builds the plug-in with make (null when make is empty). A
  // requested failure is thrown only after make has run, so the plug-in is still constructed and
  // is then destroyed by the unique_ptr during unwinding.
  IPlugVST3* Construct(Vst3ModuleExtension::MakePlug make, const InstanceInfo& info)
  {
    // The pre-increment gives the count including this call. The compare-exchange loop raises
    // mMaxOverlap only upward: on failure `seen` is reloaded, and the loop ends once the stored
    // peak is at least `overlap`. For example, two threads entering together see 1 and 2, so the
    // peak becomes 2.
    const int32 overlap = ++mInProgress;
    int32 seen = mMaxOverlap.load();
    while (overlap > seen && !mMaxOverlap.compare_exchange_weak(seen, overlap))
    {
    }
    ++mConstructions;
    // Decrements mInProgress on every way out of Construct, including the requested throw and any
    // exception from make.
    struct Leave
    {
      std::atomic<int32>& mCount;
      ~Leave() { --mCount; }
    } leave{mInProgress};

    // The sleep happens while this construction still counts as in progress, so creations from
    // other threads overlap with it and raise the peak.
    if (const int32 delay = mDelayMs.load(); delay > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    std::unique_ptr<IPlugVST3> plug(make ? make(info) : nullptr);
    // exchange(false) reads and clears the flag in one step, so one request fails exactly one
    // construction even when threads race.
    if (mFailNext.exchange(false))
      throw std::runtime_error("construction failure requested by the test host");
    return plug.release();
  }

  int32 PLUGIN_API getConstructionCount() override { return mConstructions.load(); }
  int32 PLUGIN_API getMaxOverlappingConstructions() override { return mMaxOverlap.load(); }
  int32 PLUGIN_API getLiveInstanceCount() override { return Vst3Component::LiveInstances(); }
  // Negative delays are stored as 0, which disables the sleep.
  void PLUGIN_API setConstructionDelayMs(int32 ms) override { mDelayMs.store(ms < 0 ? 0 : ms); }
  void PLUGIN_API failNextConstruction() override { mFailNext.store(true); }
  int32 PLUGIN_API getDefaultVoicePath() override { return static_cast<int32>(odl::dsp::VoiceBank::DefaultPath()); }

  // Only IModuleDiagnostics_iid is answered. Any other id, FUnknown's included, gets kNoInterface
  // and a null *obj.
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (!obj)
      return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, IModuleDiagnostics_iid))
    {
      *obj = static_cast<IModuleDiagnostics*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  // No reference count is kept: the object is the function-local static below and lives until the
  // module is unloaded.
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

private:
  std::atomic<int32> mConstructions{0};
  std::atomic<int32> mInProgress{0};
  std::atomic<int32> mMaxOverlap{0};
  std::atomic<int32> mDelayMs{0};
  std::atomic<bool> mFailNext{false};
};

// Built on first use; C++ makes this initialization thread-safe when several threads construct at
// once.
ModuleDiagnostics& TheDiagnostics()
{
  static ModuleDiagnostics diagnostics;
  return diagnostics;
}

} // namespace

IPlugVST3* Vst3ModuleExtension::Construct(MakePlug make, const InstanceInfo& info)
{
  return TheDiagnostics().Construct(make, info);
}

// Hands out the same object that Construct updates, so its counters reflect every construction
// routed through Vst3ModuleExtension::Construct.
FUnknown* Vst3ModuleExtension::FactoryInterface()
{
  return &TheDiagnostics();
}

} // namespace iplug
