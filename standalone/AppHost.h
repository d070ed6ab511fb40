#pragma once
// AppHost: the standalone program's stand-in for a plug-in host. It owns the
// plug-in object, the audio driver, the MIDI input and output objects and the
// merged inputs, and the settings ("settings.ini"). Audio reaches the plug-in
// in blocks of 64 frames from the driver's thread, after the merged MIDI
// inputs' messages (only those of the input channel, when one is set, and the
// ends of what came in on another) and the ends of what came in through an
// input that closed since the last block; the block's outgoing MIDI goes to
// the MIDI output through the sender thread, its channel messages on the
// output channel when one is set. At the end the output port gets the end of
// everything it holds before it closes.
//
// Threads: everything here runs on the UI thread, except Render (the audio
// driver's thread) and the MIDI input callbacks (MidiInputRouter).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/OndrelConfig.h"
#include "hwlink/MidiBackend.h"
#include "platform/IPlugVST3.h"
#include "standalone/AppSettings.h"
#include "standalone/AudioDriver.h"
#include "standalone/HeldNoteChannels.h"
#include "standalone/InputChannelFilter.h"
#include "standalone/InputHeldNotes.h"
#include "standalone/MidiInputRouter.h"
#include "standalone/MidiOutSender.h"

namespace odl::app
{

inline constexpr const char* kAllInputs = "all inputs (merged)";
inline constexpr const char* kVirtualInput = "virtual input";

enum class MidiDir
{
  In,
  Out
};

// The box shown when the chosen audio driver has no device. The program goes
// on, silent, on the null driver, so it is a warning, titled for what it is.
inline constexpr const char* kNoAudioDeviceTitle = "No audio device";
inline constexpr const char* kCheckAudioSettingsText = "Please check the audio settings";

std::string JoinMidiInputNames(const std::vector<std::string>& names);
// The warning shown when a chosen port cannot be opened: the MKS-80 text
// when the program's own MKS-80 connection holds it, else the
// already-in-use text.
const char* PortConflictText(bool heldByMks80);
// Whether the MKS-80 connection holds the port of that direction and name
// (such a port is never opened for playing as well).
bool HeldByMks80(MidiDir dir, const std::string& name);
std::vector<std::string> SplitMidiInputNames(const std::string& setting);

class AppHost
{
public:
  using PluginFactory = std::function<std::unique_ptr<iplug::IPlugVST3>()>;
  using DriverFactory = std::function<std::unique_ptr<AudioDriver>(int driverType, std::string& error)>;

  struct Options
  {
    Edition edition = Edition::Instrument;
    bool noIo = false;
    std::filesystem::path settingsPath;
    PluginFactory makePlugin;
    // The MIDI system (the direct MKS-80 ports' back end: RtMidi on the ALSA
    // sequencer in the program). Null: no MIDI at all. Our own client's
    // ports are never listed or opened.
    hwlink::MidiBackend* midi = nullptr;
    // The audio drivers for types 0..2 (type 3 is always the null driver);
    // without it every start runs on the null driver.
    DriverFactory makeDriver;
  };

  explicit AppHost(Options options);
  ~AppHost();
  AppHost(const AppHost&) = delete;
  AppHost& operator=(const AppHost&) = delete;

  // Start-up: settings, MIDI objects and selections, audio. Never throws for
  // a missing device: the audio falls back to the null driver.
  void Init();

  iplug::IPlugVST3& Plugin() { return *mPlugin; }
  AppSettings& Settings() { return mSettings; }
  const AppSettings& ActiveSettings() const { return mActive; }
  bool WriteSettings();
  // After the settings' MIDI channels changed: they take effect with the
  // next block.
  void ApplyMidiChannels()
  {
    mInChan.store(mSettings.midiInChan);
    mOutChan.store(mSettings.midiOutChan);
  }
  bool NoIo() const { return mNoIo; }

  // Audio: (re)opens the devices of the settings, falling back to the null
  // driver, then tells the listener.
  bool ChangeAudioDevices();
  // Called on the UI thread after every ChangeAudioDevices (null: nobody).
  void SetAudioChangedListener(std::function<void()> listener) { mAudioChanged = std::move(listener); }
  // The main window's title: "Ondrel", with what is missing when the audio
  // runs without a device.
  std::string WindowTitle() const;
  // Why the wanted driver is not running (empty when it is).
  const std::string& AudioError() const { return mAudioError; }
  bool OnNullDriver() const { return mOnNullDriver; }
  // The chosen driver offers no device for a direction this edition uses (no
  // sound card, no JACK server): the user is to check the audio settings. A
  // device that is there but does not open is not this.
  bool NoAudioDevice() const { return mNoAudioDevice; }
  // What the audio runs on, for the Preferences dialog: the driver, device,
  // rate and buffer, or the null driver and why the chosen one is not running.
  std::string AudioStatus() const;
  // The window title's note while no sound can come out ("" while a device
  // plays): "no audio device (null driver, silent)" and the like.
  std::string SilenceNote() const;
  // The devices another driver type would offer (nothing is opened).
  std::vector<std::string> OutputDevicesOf(int driverType) { return DevicesOf(driverType, true); }
  std::vector<std::string> InputDevicesOf(int driverType) { return DevicesOf(driverType, false); }
  // Only the effect edition opens an audio input.
  bool UsesAudioInput() const { return mEdition == Edition::Effect; }
  // MIDI objects exist (not a run without devices, a sequencer was there).
  bool MidiAvailable() const { return mMidiIn && mMidiOut; }
  // The driver's thread (public for tests).
  void Render(double** inputs, double** outputs, int nFrames);

  // MIDI (UI thread).
  bool InitMidi();
  void ProbeMidiIO();
  const std::vector<std::string>& MidiInputList() const { return mMidiInNames; }
  const std::vector<std::string>& MidiOutputList() const { return mMidiOutNames; }
  int GetMIDIPortNumber(MidiDir dir, const std::string& name);
  bool SelectMIDIDevice(MidiDir dir, const std::string& name);
  void SelectMIDIInputs(const std::vector<std::string>& wanted, std::vector<std::string>* opened);
  bool SelectAllMIDIInputs();
  void CloseMergedMIDIInputs();
  std::vector<std::string> MergedInputNames() const;
  // The check-box list changed: open exactly `wanted`, store what opened,
  // and return the names that did not open.
  std::vector<std::string> ApplyMidiInputChecks(const std::vector<std::string>& wanted);
  // UI thread: a message of any length for the application's MIDI output,
  // sent by the sender thread (false when no output port is open or the
  // ring is full). The MKS-80 link's messages take this way while no direct
  // MKS-80 output is open.
  bool SendFromUi(const uint8_t* data, size_t size);

private:
  bool OpenAudioDevices();
  std::vector<std::string> DevicesOf(int driverType, bool output);
  void StartNullDriver();
  void SendOutgoingMidi();
  // UI thread: a number for a new merged input's messages, one that no open
  // input has and whose ends are not still to be played (kNoInput when all
  // are taken).
  int FreeInputNumber() const;
  // UI thread, once the input with that number can deliver no more: the
  // audio thread is to end what came in through it.
  void EndInput(int input);
  // Audio thread: the ends of what came in through the inputs in `closed`
  // (a bit per input number), after everything they sent.
  void EndClosedInputs(uint64_t closed, int inChan);

  Edition mEdition;
  bool mNoIo;
  std::filesystem::path mSettingsPath;
  hwlink::MidiBackend* mMidi;
  DriverFactory mMakeDriver;
  std::unique_ptr<iplug::IPlugVST3> mPlugin;
  AppSettings mSettings, mActive;
  std::unique_ptr<AudioDriver> mDriver;
  std::string mAudioError;
  bool mOnNullDriver = false;
  std::function<void()> mAudioChanged;
  bool mNoAudioDevice = false;

  using MidiPort = hwlink::MidiBackend::Port;
  MidiInputRouter mRouter;
  std::unique_ptr<MidiPort> mMidiIn; // lists the inputs; never opened itself
  std::mutex mOutMutex;              // every use of the output object (UI and sender thread)
  std::unique_ptr<MidiPort> mMidiOut;
  std::atomic<bool> mOutOpen{false};
  std::unique_ptr<MidiOutSender> mSender;
  struct MergedMidiInput
  {
    std::string name;
    std::unique_ptr<MidiPort> in;
    int number = MidiInputRouter::kNoInput; // what its messages carry
  };
  std::vector<MergedMidiInput> mMerged;
  std::vector<std::string> mMidiInNames, mMidiOutNames;
  // The MIDI input channel (0: all), read by the audio thread.
  std::atomic<int> mInChan{0};
  // Keeps the input channel's messages and the ends of what came in on
  // another one (the audio thread's).
  InputChannelFilter mInputFilter;
  // What came in through each merged input (the audio thread's), and the
  // inputs closed whose ends the audio thread is to play (a bit per input
  // number, set by the UI thread, cleared by the audio thread once played).
  InputHeldNotes mInputHeld;
  std::atomic<uint64_t> mClosedInputs{0};
  static_assert(InputHeldNotes::kMaxInputs <= 64, "a bit of mClosedInputs per input number");
  // The channel of every channel message sent to the MIDI output (1..16;
  // anything else: each keeps its own), read by the audio thread.
  std::atomic<int> mOutChan{0};
  // The channels held notes started on (the audio thread's).
  HeldNoteChannels mHeldNotes;
};

} // namespace odl::app
