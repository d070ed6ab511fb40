#pragma once
// AppHost: the standalone program's stand-in for a plug-in host. It owns the
// plug-in object, the audio driver, the MIDI input and output objects and the
// merged inputs, and the settings ("settings.ini"). Audio reaches the plug-in
// in blocks of 64 frames from the driver's thread, after the merged MIDI
// inputs' messages; the block's outgoing MIDI goes to the MIDI output through
// the sender thread.
//
// Threads: everything here runs on the UI thread, except Render (the audio
// driver's thread) and the MIDI input callbacks (MidiInputRouter).

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/OndrelConfig.h"
#include "platform/IPlugVST3.h"
#include "standalone/AppMidi.h"
#include "standalone/AppSettings.h"
#include "standalone/AudioDriver.h"
#include "standalone/MidiInputRouter.h"
#include "standalone/MidiOutSender.h"

namespace odl::app
{

inline constexpr const char* kAllInputs = "all inputs (merged)";
inline constexpr const char* kVirtualInput = "virtual input";
// Our own MIDI clients (their ports are never listed by RtMidiSystem).
inline constexpr const char* kInputClient = "Ondrel Input Client";
inline constexpr const char* kOutputClient = "Ondrel Output Client";

enum class MidiDir
{
  In,
  Out
};

std::string JoinMidiInputNames(const std::vector<std::string>& names);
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
    // Null: no MIDI at all.
    AppMidiSystem* midi = nullptr;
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
  // After the settings' MIDI input channel changed.
  void ApplyMidiChannels() { mInChan.store(mSettings.midiInChan); }
  bool NoIo() const { return mNoIo; }

  // Audio.
  bool ChangeAudioDevices();
  // The driver now running ("" when none) and why the wanted one is not
  // (empty when it is).
  std::string AudioDriverName() const { return mDriver ? mDriver->Name() : std::string(); }
  const std::string& AudioError() const { return mAudioError; }
  bool OnNullDriver() const { return mOnNullDriver; }
  std::vector<std::string> AudioDevices(bool output);
  // The output devices another driver type would offer (nothing is opened).
  std::vector<std::string> OutputDevicesOf(int driverType);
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
  // UI thread: a message for the application's MIDI output (false when there
  // is none or the ring is full).
  bool SendFromUi(const uint8_t* data, size_t size);

  MidiInputRouter& Router() { return mRouter; }

private:
  void StartNullDriver();
  void SendOutgoingMidi();

  Edition mEdition;
  bool mNoIo;
  std::filesystem::path mSettingsPath;
  AppMidiSystem* mMidi;
  DriverFactory mMakeDriver;
  std::unique_ptr<iplug::IPlugVST3> mPlugin;
  AppSettings mSettings, mActive;
  std::unique_ptr<AudioDriver> mDriver;
  std::string mAudioError;
  bool mOnNullDriver = false;

  MidiInputRouter mRouter;
  std::unique_ptr<AppMidiIn> mMidiIn;
  std::mutex mOutMutex; // the output object between the UI and the sender thread
  std::unique_ptr<AppMidiOut> mMidiOut;
  bool mOutOpen = false;
  std::unique_ptr<MidiOutSender> mSender;
  struct MergedMidiInput
  {
    std::string name;
    std::unique_ptr<AppMidiIn> in;
  };
  std::vector<MergedMidiInput> mMerged;
  std::vector<std::string> mMidiInNames, mMidiOutNames;
  // The MIDI input channel filter (0: all), read by the audio thread.
  std::atomic<int> mInChan{0};
};

} // namespace odl::app
