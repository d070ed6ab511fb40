#pragma once
// Ondrel: the plug-in object. One per plug-in instance; it owns everything of
// the instance: the parameters (held by the platform base), the engine, the
// rings between threads and the editor bookkeeping.
//
// Threads: constructed and destroyed on the host's UI thread under the
// process-wide construction lock. ProcessBlock, ProcessMidiMsg, ProcessSysEx
// and host automation run on the audio thread; OnIdle, OnMessage and the
// editor on the UI thread.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/OndrelConfig.h"
#include "core/RingRecords.h"
#include "engine/Smoother.h"
#include "platform/IPlugMidiQueue.h"
#include "platform/IPlugQueue.h"
#include "platform/IPlugVST3.h"

namespace odl
{

using OndrelBase = iplug::IPlugVST3;

class Ondrel : public OndrelBase
{
public:
  explicit Ondrel(const iplug::InstanceInfo& info, Edition edition = Edition::Instrument);
  ~Ondrel() override;

  Edition GetEdition() const { return mEdition; }

  // Audio thread.
  void ProcessBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames) override;
  void ProcessMidiMsg(const iplug::IMidiMsg& msg) override;
  void ProcessSysEx(const iplug::ISysEx& msg) override;
  void OnReset() override;

  // Any thread that changes a parameter.
  void OnParamChange(int paramIdx) override;
  void OnParamReset(iplug::EParamSource source) override;
  // UI thread.
  void OnParamChangeUI(int paramIdx, iplug::EParamSource source) override;
  void OnIdle() override;

  // Rings between threads (capacities fixed at construction).
  iplug::IPlugQueue<ParamChange> ParamChangeQueue{256};
  iplug::IPlugQueue<ParamChange> AudioParamChangeQueue{256};
  iplug::IPlugQueue<ParamChange> CcValueQueue{256};
  iplug::IPlugQueue<SysExRecord> HostSysExQueue{64};
  iplug::IPlugQueue<MidiLearnEvent> LearnQueue{64};
  iplug::IPlugQueue<Mks80Reply> ReplyQueue{64};
  iplug::IPlugQueue<Mks80BulkRecord> BulkQueue{64};

  // Sorted note messages of the current block (audio thread).
  iplug::IMidiQueue NoteQueue{512};

  // Flags shared between threads.
  std::atomic<uint8_t> SuppressMks80Echo{0};
  std::atomic<uint8_t> mResendAllParams{0};
  std::atomic<uint8_t> mPortRestorePending{0};

protected:
  const Edition mEdition;

  // Controller values written by the audio thread.
  double mModWheel = 0.0;
  double mChannelPressure = 0.0;
  double mPitchBend = 0.0;
  double mMidiVolume = 1.0;
  double mMidiVolumeGain = 1.0;

  // Global engine values, set from parameter changes on any thread and read by
  // the audio thread.
  std::atomic<int32_t> mKeyMode{0};
  std::atomic<int32_t> mSplitPoint{60};
  std::atomic<double> mBalance{0.5};
  std::atomic<int32_t> mStereoMode{0};
  std::atomic<double> mMasterGain{0.0};
  std::atomic<double> mPatchVolumeGain{1.0};
  std::atomic<int32_t> mWantedOversampling{1};
  int32_t mOversampling = 1;

  // Output stage smoothers, {0, 0, 1} until OnReset gives them their times.
  dsp::Smoother mOutputGainSmoother{0.0, 0.0, 1.0};
  dsp::Smoother mMidiVolumeSmoother{0.0, 0.0, 1.0};
  dsp::Smoother mBalanceSmoother{0.0, 0.0, 1.0};

  // Peak meters (audio thread writes, idle tick reads and clears).
  std::atomic<float> mPeakL{0.f};
  std::atomic<float> mPeakR{0.f};

  // Editor state kept for the page.
  std::mutex mBankStateMutex;
  std::string mBankState;
  bool mExpandedTones = false;
  std::string mUIPrefs;

  // Direct MIDI port names read from the host state.
  std::string mWantedInPort;
  std::string mWantedOutPort;

  // MIDI-map state.
  int32_t mKnobMode = 2;
  int32_t mLearnTarget = -1;
  bool mLearnActive = false;

  int mLogicalWidth = kLogicalEditorWidth;
  int mLogicalHeight = kLogicalEditorHeight;
};

// Creates an instrument-edition object (used by the format wrappers).
OndrelBase* MakeOndrel(const iplug::InstanceInfo& info);

} // namespace odl
