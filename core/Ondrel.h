#pragma once
// Ondrel: the plug-in object. One per plug-in instance; it owns everything of
// the instance: the parameters (held by the platform base), the engine, the
// rings between threads and the editor bookkeeping.
//
// Threads: constructed and destroyed on the host's UI thread under the
// process-wide construction lock. ProcessBlock, ProcessMidiMsg,
// ProcessHeldMidiEnd, ProcessSysEx and host automation run on the audio
// thread; OnIdle, OnMessage and the editor on the UI thread.
//
// The MKS-80 link has one owner, the link thread: the thread that runs the
// idle tick (the host's run loop, or the plug-in's own timer thread where a
// host offers none) and with it the page's messages, which the platform
// delivers on that same thread. Everything that sends to the device (the
// pacer of the direct output, the host route's HostSysExOut, the transfers,
// the replies, the parameters' IPR messages) is used there only. The one
// producer on another thread is the host's edit controller (OnParamChangeUI
// with the source kHost, on whatever thread the host calls it): it only marks
// the parameter in a hand-over set that the next tick empties, so the host's
// thread never waits for the device either.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/DocumentHost.h"
#include "core/DumpHandOffs.h"
#include "core/FileDialogs.h"
#include "core/HalfbandDecimator.h"
#include "core/OndrelConfig.h"
#include "core/OutputFade.h"
#include "core/ParamIndex.h"
#include "core/RingRecords.h"
#include "engine/LayerEngine.h"
#include "engine/Oscillator.h"
#include "engine/Smoother.h"
#include "engine/fx/ArpNoteEvent.h"
#include "engine/fx/FxChain.h"
#include "hwlink/CcTakeover.h"
#include "hwlink/DirectMidiPort.h"
#include "hwlink/DumpMidiFile.h"
#include "hwlink/MidiBackend.h"
#include "hwlink/MidiPortIo.h"
#include "hwlink/Mks80LineClock.h"
#include "hwlink/Mks80Messages.h"
#include "hwlink/Mks80PendingIprs.h"
#include "hwlink/Mks80SendPacer.h"
#include "platform/AtomicIndexSet.h"
#include "platform/IPlugMidiQueue.h"
#include "platform/IPlugQueue.h"
#include "platform/IPlugVST3.h"
#include "platform/SysExByteRing.h"

namespace odl
{

using OndrelBase = iplug::IPlugVST3;

// The editor window's size and the link opener (editor/), held by pointer only.
class EditorWindowSize;
class UriLauncher;

// The plug-in object is one class; its members are defined in core/ and in
// editor/.
// Links run one way: core, then documents, then editor. The object's members
// that need the document layer or the editor are defined in editor/, and so
// are its constructor and destructor (editor/OndrelConstruction.cpp): the
// object is made, and its virtual table kept, at the top of the three, so
// the core library refers to nothing above it. The core's own code reaches
// the editor half through virtual calls only (IdleEditorWindow,
// ResetEditorWindowSize); the document layer sees the object as a
// DocumentHost.
class Ondrel : public OndrelBase, public DocumentHost
{
public:
  // editor/OndrelConstruction.cpp. The destructor stays the first virtual
  // member declared: the virtual table goes where it is defined.
  explicit Ondrel(const iplug::InstanceInfo& info, Edition edition = Edition::Instrument);
  ~Ondrel() override;

  Edition GetEdition() const { return mEdition; }

  // Audio thread.
  void ProcessBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames) override;
  void ProcessMidiMsg(const iplug::IMidiMsg& msg) override;
  // As ProcessMidiMsg, but its controller is not offered to the controller
  // map: it moves no mapped parameter and is never learned.
  void ProcessHeldMidiEnd(const iplug::IMidiMsg& msg) override;
  void ProcessSysEx(const iplug::ISysEx& msg) override;
  void OnReset() override;

  // Any thread that changes a parameter. Changes made on the audio thread
  // (host automation) reach the engine at once; changes from any other thread
  // are marked and applied by the audio thread at the start of its next
  // block, so the engine is only ever touched by one thread at a time.
  void OnParamChange(int paramIdx, iplug::EParamSource source, int sampleOffset) override;
  // The engine side of a change: applies the parameter's current value.
  // Audio thread (or before processing starts).
  void OnParamChange(int paramIdx) override;
  void OnParamReset(iplug::EParamSource source) override;

  // Host state (any thread the host chooses).
  bool SerializeState(iplug::IByteChunk& chunk) const override;
  int UnserializeState(const iplug::IByteChunk& chunk, int startPos) override;
  int EndOfWholeState(const iplug::IByteChunk& chunk, int startPos) const override;
  std::string BuildStateExtras() const;
  bool WriteStateChunk(iplug::IByteChunk& chunk) const;
  // nullptr: no extras (the eight LFO-sync parameters get their defaults).
  void ApplyStateExtras(const std::string* text);
  std::string GetBankState() const;
  void SetBankState(const std::string& text);
  void GetWantedPorts(std::string& in, std::string& out) const;

  // UI thread: fades the output out and in over `seconds`.
  void StartOutputFade(double seconds);
  // The fade under which the engine is prepared again for another
  // oversampling factor: a patch load's.
  static constexpr double kEngineChangeFadeSeconds = 0.04;

  // Loading a document (UI thread). BeginDocumentLoad starts the output fade
  // and asks for the notes of the named layers to be released (and the
  // effects to be reset); every change made until EndDocumentLoad is held
  // back by the audio thread until the fade is silent, so the new sound never
  // starts under a playing one. Parameters set in between with
  // SetParamFromDocument reach the engine like any change from the UI thread.
  void BeginDocumentLoad(double fadeSeconds, bool releaseUpper, bool releaseLower, bool resetEffects) override;
  void EndDocumentLoad() override;
  // Stores a normalized value (through the parameter's shape), informs the
  // host and hands it to the engine; the page and the MKS-80 are not told.
  void SetParamFromDocument(int paramIdx, double normalized) override;
  // The rest of what documents need (DocumentHost): the parameters, the echo
  // switch (SuppressMks80Echo) and the page's messages (SendJsonToUI).
  const iplug::IPluginBase& DocumentParams() const override { return *this; }
  uint8_t ExchangeMks80EchoSuppression(uint8_t suppress) override { return SuppressMks80Echo.exchange(suppress); }
  void SendJsonToPage(int msgTag, const nlohmann::json& value) override;
  void SendTextToPage(int msgTag, const std::string& text) override;
  size_t MaxPageMessageLength() const override;
  // editor/OndrelEditorHooks.cpp.
  PresetLibraryWorker& GetPresetLibraryWorker() override;

  // File and folder dialogs (UI thread); every dialog is cancelled until a
  // provider is set.
  void SetFileDialogs(std::unique_ptr<FileDialogs> dialogs);
  FileDialogs& GetFileDialogs() override { return *mFileDialogs; }
  // Folders the folder picker handed out during this instance's life (UI thread).
  void RememberPickedFolder(const std::filesystem::path& folder) override;
  bool WasFolderPicked(const std::filesystem::path& folder) const override;

  // One stereo sample through MIDI volume, effects, fade, gain and DC blocker.
  void OutputStage(double& left, double& right);
  static void BalanceGains(double balance, double& upper, double& lower);
  // Publishes a block's peak: the stored value is raised, never lowered
  // (compare-and-swap, so the idle tick's decay is never lost).
  static void RaisePeak(std::atomic<float>& stored, float blockPeak);
  static int OversamplingFactor(double value);
  static int PolyphonyVoices(double value);

  // Test access to the engine.
  const dsp::LayerEngine& UpperLayer() const { return mUpperLayer; }
  const dsp::LayerEngine& LowerLayer() const { return mLowerLayer; }
  dsp::FxChain& FxChainForTesting() { return *mFxChain; }
  int CurrentOversampling() const { return mOversampling; }
  float PeakL() const { return mPeakL.load(); }
  const OutputFade& GetOutputFade() const { return mOutputFade; }
  // The page's value record, and the edit to the MKS-80 unless the program
  // itself is applying values (SuppressMks80Echo). The source kHost (the
  // host's edit controller) may call from any thread: its edit is handed to
  // the next idle tick, which sends it when the device does not hold that
  // value already. Every other source: the link thread, which sends at once
  // when the device's line has room, else as soon as it has (SendPendingIprs).
  void OnParamChangeUI(int paramIdx, iplug::EParamSource source) override;
  // The link thread (the idle tick).
  void OnIdle() override;

  // Editor bridge (editor/, UI thread): the page's tagged messages, loading
  // the page and the state pushed to it.
  bool OnMessage(int msgTag, int ctrlTag, int dataSize, const void* data) override;
  void OnWebContentLoaded() override;
  void EditorInitLoadPage();
  void* OpenWindow(void* parent) override;
  void CloseEditorWindow() override;
  void OnParentWindowResize(int width, int height) override;
  bool ConstrainEditorSize(int& width, int& height) const override;
  void OnEditorScaleChanged() override;
  // The editor size's clock in milliseconds (steady clock unless a test sets one).
  void SetEditorClock(std::function<int64_t()> nowMs);
  EditorWindowSize& GetWindowSize();
  void LoadIndexHtml();
  void SendInitialStateToUI();
  void LogViewportProbe(const char* result);
  // True once the page has run the last script of its initial state (the
  // viewport probe answered): what it shows now reflects the instrument.
  bool PageHasInitialState() const { return mPageHasInitialState; }
  void OnScriptDropped(size_t scriptLength, int msgTag, int dataSize, const void* data) override;
  bool GetExpandedTones() const;
  std::string GetUIPrefs() const { return mUIPrefs; }
  // The knob mode of the controller map (a KnobMode); read on the audio thread.
  int32_t GetKnobMode() const { return mKnobMode.load(std::memory_order_relaxed); }

  // Pieces of other features that the dispatcher calls (editor/OndrelEditorHooks.cpp).
  void HandlePresetAction(const std::string& payload);
  // The library listing for a page just loaded (SendPresetLibraryToNewPage).
  void RefreshPresetLibrary();
  // The page's UI preferences (editor/OndrelUIPrefs.cpp).
  void LoadUIPrefs();
  void SaveUIPrefs(const std::string& text);
  void ApplyKnobMode();
  void SetClipboardText(const std::string& text);
  // Reads the desktop clipboard and answers the page with ClipboardReadResult
  // (an empty text when there is none); the answer may come on a later tick.
  void SendClipboardTextToPage();
  void ForwardKeyToHost(const std::string& type, const std::string& key, const std::string& code, int keyCode,
                        bool repeat, bool shift, bool ctrl, bool alt, bool meta);
  // The page's resize request (ResizeEditor), by the edition's size rules.
  void ResizeEditorFromPage(int width, int height);

  // MKS-80 link: the link thread only (see above), unless said otherwise.
  // Received System Exclusive from the direct input or the host's MIDI
  // input: IPR/APR become parameter changes for the idle tick, handshake
  // messages are queued and answered.
  void DirectSysEx(const iplug::ISysEx& msg);
  // Idle tick: at most 64 messages from the direct input, when it is open.
  void DrainDirectMidiIn();
  // Idle tick: everything the audio thread queued from the host's MIDI input.
  void HostSysExFallback();
  // One complete message to the device: the direct output when it is open
  // (paced to the device's line), else the host's MIDI output (below 512
  // bytes; larger ones are dropped with a log line). True when the message
  // was handed over or queued whole.
  bool SendMks80Sysex(const uint8_t* data, int32_t size);
  // Bytes [offset, offset + length) of `bytes`, when that lies inside it.
  void SendMks80SysexSlice(const std::vector<uint8_t>& bytes, uint64_t offset, uint64_t length);
  // Program number 0 and the four APR messages of the current sound; returns
  // how many messages were built and sent (5).
  int SendCurrentSoundToMks80() override;
  // The direct MIDI ports: the instance's MidiPortIo, made at construction
  // from the process's MIDI back end. A test may put another port in its
  // place (port selection then finds no ports).
  void SetDirectMidiPort(std::unique_ptr<hwlink::DirectMidiPort> port);
  hwlink::MidiPortIo* GetMidiPortIo() const { return mMidiPortIo; }
  // Which MIDI system new instances use (default: RtMidi on the ALSA
  // sequencer). Tests set a scripted one before constructing instances.
  using MidiBackendFactory = std::function<std::unique_ptr<hwlink::MidiBackend>()>;
  static void SetMidiBackendFactory(MidiBackendFactory factory);

  // Direct MIDI port choice from the page (UI thread): MidiPortSelect's JSON
  // {"direction": "in"|"out", "name"}; an empty name closes that port.
  void MidiPortSelect(const std::string& payload);
  // MidiPortList: the ports, the open ones and, after a failed selection
  // (both texts non-empty), "openFailed".
  void SendMidiPortList(const std::string& failedDirection = std::string(),
                        const std::string& failedName = std::string());
  nlohmann::json BuildMidiPortList(const std::string& failedDirection, const std::string& failedName);
  // Idle tick: reopens the ports named by a restored state.
  void MidiPortRestore();

  // MIDI controller map. Audio thread: every control change of any channel
  // that reaches ProcessMidiMsg; moves the parameters mapped to it through
  // the take-over mode (the page hears of it through CcValueQueue, the host
  // at the next tick as its edit, the MKS-80 not at all), or, while
  // learning, reports the controller for the selected target.
  void ApplyMidiCc(int cc, int value);
  // UI thread: assigns controller `cc` (outside 0..127: none) to synth
  // parameter `paramIdx` through its CC Map parameter (the host is told).
  void AssignMidiCc(int paramIdx, int cc);
  void ClearMidiCcAssignments();
  // Any thread: the controller cache from the CC Map parameters; every
  // take-over record is reset.
  void RebuildMidiCcCache();
  int CcOfParam(int paramIdx) const;
  // MidiLearnState: {"active", "selectedParamIdx", "assignments"}.
  nlohmann::json BuildMidiMapState() const;
  void SendMidiMapState();
  // Idle tick: controllers learned on the audio thread become assignments.
  void ProcessLearnEvents();
  void SetKnobMode(int32_t mode) { mKnobMode.store(mode, std::memory_order_relaxed); }
  void SetLearnActive(bool active) { mLearnActive.store(active, std::memory_order_relaxed); }
  void SetLearnTarget(int32_t paramIdx) { mLearnTarget.store(paramIdx, std::memory_order_relaxed); }
  int32_t GetLearnTarget() const { return mLearnTarget.load(std::memory_order_relaxed); }
  bool GetLearnActive() const { return mLearnActive.load(std::memory_order_relaxed); }

  // MIDI map files (UI thread). Each operation answers the page with 220.
  bool SaveMidiMap(const std::filesystem::path& path, std::string& error) const;
  void SaveMidiMapFileAs();
  void LoadMidiMapFile();
  void SaveDefaultMidiMap();
  void LoadDefaultMidiMap();
  static nlohmann::json MakeMidiMapReply(const std::string& op, const std::string& status, const std::string& message);
  static std::filesystem::path DefaultMidiMapPath();
  // The link's clock in microseconds (steady clock unless a test sets one).
  void SetMks80Clock(std::function<int64_t()> nowMicros);
  const hwlink::Mks80SendPacer& GetDirectSendPacer() const { return mDirectPacer; }

  // Bulk dumps with the MKS-80 (UI thread). The preset actions answer with
  // the reply to send now, or null when the transfer answers later; the idle
  // tick (RunBulkTransfers) sends the later replies itself.
  // One of "requestMksBulkDump", "mksBulkDumpFormatChoice", "dumpMidFileStart",
  // "dumpMidFileCancel", "dumpCurrentToMidi" with its request (keys read with
  // defaults); any other operation is answered with an error.
  nlohmann::json RunDumpPresetAction(const std::string& operation, const nlohmann::json& request,
                                     const DumpSaveDialog& saveDialog, const DumpFolderDialog& folderDialog) override;
  // "requestMksBulkDump": RQF to the device; the capture waits 5 s for it.
  void RequestMksBulkDump();
  // "dumpMidFileStart": arms the DAT messages of the Base64 bytes for the
  // device's RQF (null), or an error reply.
  nlohmann::json StartMidFileDump(const std::string& base64);
  // "dumpMidFileCancel": ends an armed or running send (EOF when running).
  nlohmann::json CancelMidFileDump();
  // "dumpCurrentToMidi": the current sound as program number and four APR.
  nlohmann::json DumpCurrentToMidi();
  // "mksBulkDumpFormatChoice": consumes the received dump ("mid" writes a
  // MIDI file, "patchTone" hands the frames to the page).
  nlohmann::json MksBulkDumpFormatChoice(const std::string& choice, const DumpSaveDialog& saveDialog,
                                         const DumpFolderDialog& folderDialog);
  // The steady clock in milliseconds (the link's clock).
  int64_t SteadyNowMs() const;
  // The last completed capture, kept until the next format choice.
  const ReceivedDump& GetReceivedDump() const { return mReceivedDump; }

  // Rings between threads (capacities fixed at construction).
  iplug::IPlugQueue<ParamChange> ParamChangeQueue{256};
  iplug::IPlugQueue<ParamChange> AudioParamChangeQueue{256};
  iplug::IPlugQueue<ParamChange> CcValueQueue{256};
  iplug::IPlugQueue<SysExRecord> HostSysExQueue{64};
  iplug::IPlugQueue<MidiLearnEvent> LearnQueue{64};
  // One reply for every message a tick can receive (64 polled from the
  // direct input, the host's queue drained whole) and the transfers' own.
  iplug::IPlugQueue<Mks80Reply> ReplyQueue{256};
  iplug::IPlugQueue<Mks80BulkRecord> BulkQueue{64};

  // System Exclusive for the host's MIDI output: pushed by the link thread
  // only, taken by the audio thread at the start of its next block.
  iplug::SysExByteRing HostSysExOut{16384};

  // Sorted note messages of the current block (audio thread).
  iplug::IMidiQueue NoteQueue{512};

  // Flags shared between threads.
  std::atomic<uint8_t> SuppressMks80Echo{0};
  std::atomic<uint8_t> mResendAllParams{0};
  std::atomic<uint8_t> mPortRestorePending{0};

protected:
  static constexpr int kMaxArpHeldNotes = 64;

  // Parameter application (audio thread).
  void ApplySynthParam(int paramIdx);
  void ApplyPatchParam(int paramIdx, int upperIdx, dsp::LayerEngine& layer);
  void ApplyToneParam(int paramIdx, int upperIdx, dsp::LayerEngine& layer);
  void ApplyEffectSlotParam(int paramIdx);
  void ApplyEngineSampleRate();
  void ApplyPendingChanges();
  // The start of every audio block, for both editions: before a valid rate,
  // silence and false; else the pending changes, a changed oversampling
  // factor and the host tempo are applied, and true. The instrument applies
  // a changed factor in the silence of an output fade (see
  // OversamplingChangeWaits).
  bool BeginBlock(iplug::sample** outputs, int nFrames);
  // The output loop of both editions' blocks (core/OndrelProcess.h), over
  // two valid output channels: for each frame i, frame(i, left, right) sets
  // the frame's signal, which the output stage shapes and the outputs
  // receive. Then the note queue drops the block's messages and the block's
  // peaks are published.
  template <class FrameSource> void RunOutputLoop(iplug::sample** outputs, int nFrames, FrameSource&& frame);
  // Audio thread, instrument: preparing the layers at another factor
  // silences every voice at once, so a change waits for the silent middle of
  // the output fade a patch load uses, which this starts. False once it need
  // not wait: the fade ended, or none could be made.
  bool OversamplingChangeWaits();
  // Audio thread: takes the wanted oversampling factor and prepares the
  // engine for it.
  void ApplyWantedOversampling();
  // Audio thread: applies a held document load once the fade is silent.
  bool ApplyHeldLoad();
  void SendParamToPage(int paramIdx);
  void MarkParamDirty(int paramIdx);
  std::array<double, 8> SlotValues(int slot) const;
  double ParamValue(int paramIdx) const;
  double ParamNormalized(int paramIdx) const;

  // MKS-80 link (the link thread).
  void SendMks80Replies();
  // The parameters' IPR messages that wait (mPendingIprs), with the host's
  // edits handed over since the last tick: each built from the parameter's
  // value now, sent while the line has room, and then taken to be what the
  // device holds; the rest wait for a later call. Idle tick, and after an
  // edit in the program.
  void SendPendingIprs();
  // One IPR, only when nothing waits ahead of it and the line has room;
  // true when it was handed over whole.
  bool SendIprIfLineFree(const uint8_t* ipr);
  // A message on the host's route (SendMks80ToHost), counted on its line.
  bool SendOnHostRoute(const uint8_t* data, int32_t size);
  // The parameter's IPR from its current value into `ipr`; false when it
  // has no device counterpart.
  bool BuildIprOf(int paramIdx, uint8_t* ipr);
  // After a restore or a reset (every parameter) or after the whole sound
  // was sent (`soundOnly`: the parameters of its APR messages): the device
  // is taken to hold their current values, so a host that hands the same
  // values back sends nothing.
  void RememberDeviceHoldsCurrentValues(bool soundOnly);
  // A whole sound that could not be queued whole: its parameters go one by
  // one, as the line allows.
  void MarkSoundForIprs();
  void RunBulkTransfers();
  void PumpDirectOutput();
  // A message for the device while no direct output is open: the host's
  // MIDI output (the standalone program: its own MIDI output). True when it
  // was queued whole.
  virtual bool SendMks80ToHost(const uint8_t* data, int32_t size);
  // After the page chose (`name`) or released (empty) a direct port, and
  // after the idle tick reopened the ports of a restored state (the
  // standalone program keeps the names in a file of its own).
  virtual void OnMidiPortSelected(bool input, const std::string& name)
  {
    (void)input;
    (void)name;
  }
  virtual void OnMidiPortsRestored() {}
  bool TakeSysExLogSlot();
  int64_t Mks80NowMicros() const;
  // Audio thread: moves the UI thread's host System Exclusive to the block's output.
  void DeliverHostSysExOut();

  // Notes (audio thread).
  void RouteNoteEvents(int sampleIdx);
  void ApplyArpNoteEvents(int sampleIdx, int keyMode, int splitPoint);
  void FlushPendingNoteOffs();
  void ApplyAfterTouch();
  // ProcessMidiMsg's work; a control change then goes to the controller map
  // only when `offerToControllerMap`.
  void HandleMidiMsg(const iplug::IMidiMsg& msg, bool offerToControllerMap);
  // Starts a note on the layers chosen by the key mode; `started` is false
  // when the mode drops it (Split-2, channels other than 1 and 2).
  void NoteOnByKeyMode(int keyMode, int splitPoint, int note, double velocity, int channel, bool& started);
  void UpdateArpeggiator(int nFrames);

  const Edition mEdition;

  // Engine.
  dsp::LayerEngine mUpperLayer;
  dsp::LayerEngine mLowerLayer;
  dsp::Oscillator mNoiseOsc;
  std::unique_ptr<dsp::FxChain> mFxChain;
  bool mPrepared = false;

  // Arpeggiator hand-off.
  std::array<dsp::ArpNoteEvent, dsp::kArpEventCapacity> mArpEvents{};
  int mArpEventCount = 0;
  int mArpEventNext = 0;
  const dsp::Arpeggiator* mLastArp = nullptr;
  uint32_t mLastArpGeneration = 0;
  std::array<uint8_t, kMaxArpHeldNotes> mArpHeldNotes{};
  int32_t mArpHeldCount = 0;
  bool mArpHeldOverflow = false;

  // Changes from other threads waiting for the audio thread.
  std::array<std::atomic<uint64_t>, (kNumParams + 63) / 64> mDirtyParams{};
  std::atomic<bool> mAnyParamDirty{false};
  std::atomic<bool> mSilenceLayersRequested{false};
  std::atomic<bool> mSilenceUpperRequested{false};
  std::atomic<bool> mSilenceLowerRequested{false};
  // Document load: 0 none, 1 being applied, 2 complete and held until silent.
  std::atomic<int32_t> mLoadHold{0};
  std::atomic<bool> mResetEffectsRequested{false};

  // Controller values written by the audio thread.
  // (The idle tick reads some of them for the page's meters.)
  std::atomic<double> mModWheel{0.0};
  std::atomic<double> mChannelPressure{0.0};
  std::atomic<double> mPitchBend{0.0};
  std::atomic<double> mMidiVolume{1.0};
  double mMidiVolumeGain = 1.0;

  // Global engine values, set when parameter changes are applied and read by
  // the audio thread (the idle tick and the page may read them too).
  std::atomic<int32_t> mKeyMode{0};
  std::atomic<int32_t> mSplitPoint{60};
  std::atomic<double> mBalance{0.5};
  std::atomic<int32_t> mStereoMode{0};
  std::atomic<double> mMasterGain{0.0};
  std::atomic<double> mPatchVolumeGain{1.0};
  std::atomic<int32_t> mWantedOversampling{1};
  int32_t mOversampling = 1;
  // Audio thread: the fade for a change of the factor has been started.
  bool mOversamplingFadeStarted = false;
  std::atomic<double> mHostSampleRate{0.0};

  // Output stage smoothers, {0, 0, 1} until OnReset gives them their times.
  dsp::Smoother mOutputGainSmoother{0.0, 0.0, 1.0};
  dsp::Smoother mMidiVolumeSmoother{0.0, 0.0, 1.0};
  dsp::Smoother mBalanceSmoother{0.0, 0.0, 1.0};

  HalfbandDecimator mDecimatorL;
  HalfbandDecimator mDecimatorR;
  double mDcCoeff = 0.0;
  double mDcX1[2] = {0.0, 0.0};
  double mDcY1[2] = {0.0, 0.0};
  OutputFade mOutputFade;

  // Peak meters (audio thread writes, idle tick reads and clears).
  std::atomic<float> mPeakL{0.f};
  std::atomic<float> mPeakR{0.f};

  // The editor half's share of the core's work (editor/OndrelWindow.cpp),
  // virtual so that the core calls it through the object's table. The idle
  // tick (the link thread): the editor size's poll and due save. A restored
  // state (any thread the host chooses): the default editor size.
  virtual void IdleEditorWindow();
  virtual void ResetEditorWindowSize();
  // The idle tick: a library listing the worker finished and the page does
  // not hold yet goes to the page (editor/OndrelEditorHooks.cpp).
  virtual void IdlePresetLibrary();
  // The core's part of construction, before the editor half's (core/Ondrel.cpp).
  void ConstructCore();

  // Editor bridge helpers (editor/).
  void InitEditorBridge();
  void HandleBankState(const uint8_t* data, int size);
  void HandleMidiLearnRequest(const std::string& payload);
  void HandleForwardKeyEvent(const std::string& payload);
  void HandleOpenUrl(const std::string& payload);
  void HandleOpenManualPdf(const uint8_t* data, int size);
  // A link or a file to the desktop's handler, at the launcher's pace; what
  // is not opened is logged under the prefix.
  void OpenWithTheDesktop(const std::string& uri, const char* logPrefix);
  // The embedded page and where it is extracted; tests point them elsewhere.
  std::string_view mPageBytes;
  std::string mPageFolderOverride;
  // The desktop's URI handler, run with the URI as its one argument, and the
  // pace of its openings (editor/UriLauncher, made by the constructor).
  std::string mUriOpener = "xdg-open";
  std::unique_ptr<UriLauncher> mUriLauncher;
  // A size correction decided before the page had loaded (physical pixels).
  std::atomic<bool> mDeferredResize{false};
  std::atomic<int> mDeferredWidth{0};
  std::atomic<int> mDeferredHeight{0};

  // Editor state kept for the page.
  mutable std::mutex mBankStateMutex;
  std::string mBankState;
  bool mExpandedTones = false; // guarded by mBankStateMutex
  std::string mUIPrefs;
  // Why mUIPrefs is empty, for the page load's log line: the file that was
  // ignored and why, or that the page cleared them.
  std::string mUIPrefsNone;
  bool mPageHasInitialState = false;

  // Direct MIDI port names read from the host state (written on the state
  // thread, read by the idle tick).
  void SetWantedPorts(std::string in, std::string out, bool restore);
  // What an extras text sets, in the order of its key table: each LFO-sync
  // parameter's normalized value and its controller (-1 for none), defaults
  // where the text names nothing. Read apart from applying, so a state is
  // read whole before anything of it is applied.
  struct StateExtrasValues
  {
    std::array<double, 8> normalized{};
    std::array<int, 8> cc{};
  };
  StateExtrasValues ReadStateExtras(const std::string* text) const;
  void ApplyStateExtrasValues(const StateExtrasValues& values);
  mutable std::mutex mPortNameMutex;
  std::string mWantedInPort;
  std::string mWantedOutPort;

  // MIDI-map state. The UI thread writes the controller cache, the knob mode
  // and the learn fields; the audio thread reads them whole.
  void UpdateCcCacheEntry(int paramIdx);
  bool ReadMidiMapFile(const std::filesystem::path& path, nlohmann::json& document, std::string& error) const;
  std::array<std::atomic<int32_t>, kNumSynthParams> mCcOfParam;
  // Take-over records: read and written by the audio thread only. The UI
  // thread resets one by bumping its counter; the audio thread starts the
  // record afresh when it sees a new count, so it never reads a record that
  // two threads wrote at once.
  std::array<hwlink::CcTakeoverState, kNumSynthParams> mTakeover{};
  std::array<std::atomic<uint32_t>, kNumSynthParams> mTakeoverResets{};
  std::array<uint32_t, kNumSynthParams> mTakeoverResetsSeen{};
  std::atomic<int32_t> mKnobMode{hwlink::kKnobScaling};
  std::atomic<int32_t> mLearnTarget{-1};
  std::atomic<bool> mLearnActive{false};

  // Dialogs and the folders they handed out (UI thread).
  std::unique_ptr<FileDialogs> mFileDialogs;
  std::vector<std::filesystem::path> mPickedFolders;
  // MKS-80 link (the link thread, except the hand-over set).
  // The host's edits waiting for the next tick: one mark per parameter, so
  // it is never full; a parameter edited again before the tick is sent once,
  // with its value at the tick.
  iplug::AtomicIndexSet mHostEditsForMks80{kNumParams};
  // The IPR message the device was last sent for each parameter (or is
  // taken to hold since the last restore); all zero: not known. A message
  // counts only once it was handed over or queued whole.
  std::array<std::array<uint8_t, hwlink::kIprBuiltBytes>, kNumParams> mMks80Holds{};
  // The parameters whose IPR waits for the line.
  hwlink::Mks80PendingIprs mPendingIprs{kNumParams};
  // The host's route: the line behind the host's MIDI output.
  hwlink::Mks80LineClock mHostLine;
  std::unique_ptr<hwlink::DirectMidiPort> mDirectPort;
  hwlink::MidiPortIo* mMidiPortIo = nullptr; // mDirectPort, when it is the instance's own
  hwlink::Mks80SendPacer mDirectPacer;
  std::function<int64_t()> mMks80Clock;
  std::vector<uint8_t> mDirectInBuffer;
  int32_t mSysExLogCount = 0;
  bool mDeviceParamSeen = false;
  bool mHostSysExSeen = false;
  bool mDirectQueueFullLogged = false;
  // Bulk transfer state read by the receive path (set by the transfers).
  std::atomic<bool> mSendRunning{false};
  std::atomic<bool> mSendArmed{false};

  // Bulk dump from the device (UI thread).
  void CaptureRecord(const Mks80BulkRecord& rec, bool& completed);
  void ResetCapture();
  std::vector<uint8_t> mCaptureBuffer;
  int32_t mCaptureDatCount = 0;
  bool mCapturing = false;
  bool mAwaitingDump = false;
  bool mCaptureFullLogged = false;
  int64_t mDumpRequestMs = 0;
  ReceivedDump mReceivedDump;
  ReceivedDump mCompletedThisTick;

  // Bulk dump to the device (UI thread).
  void SendRecord(const Mks80BulkRecord& rec);
  void ResetSendSide();
  void SendDumpTransferResult(const std::string& status, int32_t count, const std::string& message);
  void SendBulkDumpTimeout();
  std::vector<uint8_t> mSendPayload;
  std::vector<hwlink::DatFrameRef> mSendFrames;
  int32_t mSendNext = 0;
  int32_t mSendAcks = 0;
  uint8_t mSendUnit = 0;
  int64_t mLastSendMs = 0;

  // The editor window's size (editor/EditorWindowSize) and what it needs of
  // the platform (WindowHost, defined in editor/OndrelWindowHost.h); both made
  // by the constructor.
  class WindowHost;
  std::function<int64_t()> mEditorClock;
  std::unique_ptr<WindowHost> mWindowHost;
  // The idle tick may run on our timer thread while the host's UI thread
  // opens or closes the editor; a host's resize can re-enter from inside
  // EditorResize, hence recursive.
  std::recursive_mutex mWindowSizeMutex;
  std::unique_ptr<EditorWindowSize> mWindowSize;

  // The preset library's scans (documents/PresetLibraryWorker), made by the
  // constructor; its thread is joined when the object ends.
  std::unique_ptr<PresetLibraryWorker> mPresetLibraryWorker;
};

} // namespace odl
