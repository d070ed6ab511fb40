#include "standalone/AppHost.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "core/Logger.h"
#include "standalone/NullAudioDriver.h"

namespace odl::app
{

namespace
{
constexpr int kProcessBlock = 64;

int ShortMessageLength(uint8_t status)
{
  switch (status & 0xF0)
  {
  case 0xC0:
  case 0xD0:
    return 2;
  case 0xF0:
    return status == 0xF1 || status == 0xF3 ? 2 : (status == 0xF2 ? 3 : 1);
  default:
    return 3;
  }
}
} // namespace

AppHost::AppHost(Options options)
    : mEdition(options.edition)
    , mNoIo(options.noIo)
    , mSettingsPath(std::move(options.settingsPath))
    , mMidi(options.noIo ? nullptr : options.midi)
    , mMakeDriver(std::move(options.makeDriver))
{
  mPlugin = options.makePlugin();
  mPlugin->SetHost(iplug::kHostStandalone);
}

AppHost::~AppHost()
{
  // Set before anything closes: callbacks still arriving are ignored.
  mRouter.SetExiting();
  if (mDriver)
    mDriver->Stop();
  // What is queued for the output goes out before the port closes.
  if (mSender)
    mSender->Stop();
  try
  {
    CloseMergedMIDIInputs();
    if (mMidiIn)
      mMidiIn->SetCallback(nullptr);
    const std::function<void()> closeOutput = [this]
    {
      std::lock_guard<std::mutex> lock(mOutMutex);
      if (mMidiOut && mOutOpen)
        mMidiOut->Close();
      mOutOpen = false;
    };
    // As at a port change: the port gets an off for every note it holds, a
    // release for every pedal and the rest of every wheel, then closes.
    if (mSender)
      mSender->ChangePort(closeOutput);
    else
      closeOutput();
  }
  catch (...)
  {
    Logger::Instance().Log("~IPlugAPPHost: exception while closing MIDI (ignored)");
  }
  mDriver.reset();
  mSender.reset();
  mMerged.clear();
  mMidiIn.reset();
  mMidiOut.reset();
  mPlugin.reset();
}

bool AppHost::WriteSettings()
{
  if (mNoIo)
    return true; // a run without devices never changes the saved choices
  if (!mSettings.Write(mSettingsPath))
  {
    Logger::Instance().Log("Settings: could not write %s", mSettingsPath.string().c_str());
    return false;
  }
  return true;
}

void AppHost::Init()
{
  if (!mSettings.Read(mSettingsPath))
    Logger::Instance().Log("Settings: no %s yet (defaults)", mSettingsPath.string().c_str());
  WriteSettings();

  ApplyMidiChannels();
  mPlugin->OnParamReset(iplug::kReset);
  if (!mNoIo)
  {
    InitMidi();
    ProbeMidiIO();
    SelectMIDIDevice(MidiDir::In, mSettings.midiInDev);
    SelectMIDIDevice(MidiDir::Out, mSettings.midiOutDev);
  }
  ChangeAudioDevices();
}

std::vector<std::string> AppHost::DevicesOf(int driverType, bool output)
{
  std::unique_ptr<AudioDriver> driver;
  std::string error;
  if (driverType == static_cast<int>(AudioDriverType::Null) || mNoIo)
    driver = MakeNullAudioDriver();
  else if (mMakeDriver)
    driver = mMakeDriver(driverType, error);
  if (!driver)
    return {};
  return output ? driver->OutputDevices() : driver->InputDevices();
}

void AppHost::StartNullDriver()
{
  mDriver = MakeNullAudioDriver();
  mOnNullDriver = true;
  AudioDriver::Stream stream;
  stream.sampleRate = mSettings.sampleRate > 0 ? mSettings.sampleRate : 44100;
  stream.bufferSize = mSettings.bufferSize > 0 ? mSettings.bufferSize : 512;
  stream.wantsInput = mEdition == Edition::Effect;
  std::string error;
  mPlugin->SetSampleRate(stream.sampleRate);
  mPlugin->SetBlockSize(kProcessBlock);
  mPlugin->OnReset();
  if (!mDriver->Start(
          stream, [this](double** in, double** out, int n) { Render(in, out, n); }, error))
  {
    // An unusable rate or size in the file: the null driver's own defaults.
    stream.sampleRate = 44100;
    stream.bufferSize = 512;
    mPlugin->SetSampleRate(stream.sampleRate);
    mPlugin->OnReset();
    mDriver->Start(
        stream, [this](double** in, double** out, int n) { Render(in, out, n); }, error);
  }
}

bool AppHost::ChangeAudioDevices()
{
  const bool opened = OpenAudioDevices();
  if (mAudioChanged)
    mAudioChanged();
  return opened;
}

std::string AppHost::WindowTitle() const
{
  const std::string note = SilenceNote();
  return note.empty() ? std::string("Ondrel") : "Ondrel - " + note;
}

bool AppHost::OpenAudioDevices()
{
  if (mDriver)
    mDriver->Stop();
  mDriver.reset();
  mAudioError.clear();
  mOnNullDriver = false;
  mNoAudioDevice = false;
  // A run without devices still renders, on the null driver (meters move).
  if (mNoIo || mSettings.driverType == static_cast<int>(AudioDriverType::Null))
  {
    StartNullDriver();
    mActive = mSettings;
    return true;
  }
  std::string error;
  std::unique_ptr<AudioDriver> driver = mMakeDriver ? mMakeDriver(mSettings.driverType, error) : nullptr;
  if (!mMakeDriver)
    error = "no audio drivers in this build";
  bool started = false;
  if (driver)
  {
    mNoAudioDevice = driver->OutputDevices().empty() || (UsesAudioInput() && driver->InputDevices().empty());
    AudioDriver::Stream stream;
    stream.inDevice = mSettings.audioInDev;
    stream.outDevice = mSettings.audioOutDev;
    stream.sampleRate = mSettings.sampleRate;
    stream.bufferSize = mSettings.bufferSize;
    stream.wantsInput = mEdition == Edition::Effect;
    mPlugin->SetSampleRate(stream.sampleRate);
    mPlugin->SetBlockSize(kProcessBlock);
    mPlugin->OnReset();
    started = driver->Start(
        stream, [this](double** in, double** out, int n) { Render(in, out, n); }, error);
    if (started && driver->SampleRate() != stream.sampleRate)
    {
      // The device chose another rate: tell the engine before it matters.
      driver->Stop();
      stream.sampleRate = driver->SampleRate();
      mPlugin->SetSampleRate(stream.sampleRate);
      mPlugin->OnReset();
      started = driver->Start(
          stream, [this](double** in, double** out, int n) { Render(in, out, n); }, error);
    }
  }
  if (started)
  {
    mDriver = std::move(driver);
    // A device that is not there was replaced by the default: the setting
    // names the one now in use ("Default Device" keeps following the
    // system's default).
    bool replaced = false;
    auto adopt = [&replaced](const std::string& used, std::string& setting)
    {
      if (used.empty() || used == setting || setting == "Default Device")
        return;
      Logger::Instance().Log("Audio: '%s' not found, using '%s'", setting.c_str(), used.c_str());
      setting = used;
      replaced = true;
    };
    adopt(mDriver->OutputDeviceName(), mSettings.audioOutDev);
    if (mEdition == Edition::Effect)
      adopt(mDriver->InputDeviceName(), mSettings.audioInDev);
    if (replaced)
      WriteSettings();
    mActive = mSettings;
    Logger::Instance().Log("Audio: %s running at %d Hz, %d frames", mDriver->Name().c_str(), mDriver->SampleRate(),
                           mDriver->BufferSize());
    return true;
  }
  mAudioError = error.empty() ? "the audio device could not be opened" : error;
  Logger::Instance().Log("Audio: %s; running on the null driver", mAudioError.c_str());
  StartNullDriver();
  mActive = mSettings;
  return false;
}

std::string AppHost::AudioStatus() const
{
  if (mNoIo)
    return "Null driver: no audio or MIDI devices in this run (--no-io)";
  if (!mDriver)
    return "No audio driver";
  const std::string format =
      std::to_string(mDriver->SampleRate()) + " Hz, " + std::to_string(mDriver->BufferSize()) + " frames";
  if (!mOnNullDriver)
  {
    const std::string device = mDriver->OutputDeviceName();
    return mDriver->Name() + (device.empty() ? "" : ", " + device) + ", " + format;
  }
  if (mSettings.driverType == static_cast<int>(AudioDriverType::Null))
    return "Null driver (silent), " + format;
  return std::string("Null driver (silent), ") + format + ": " + DriverTypeName(mSettings.driverType) + " " +
         (mNoAudioDevice ? "has no audio device" : "could not be opened (" + mAudioError + ")");
}

std::string AppHost::SilenceNote() const
{
  if (mNoIo)
    return "no audio or MIDI devices";
  if (!mOnNullDriver)
    return "";
  if (mSettings.driverType == static_cast<int>(AudioDriverType::Null))
    return "null driver, silent";
  if (mNoAudioDevice)
    return "no audio device (null driver, silent)";
  return std::string(DriverTypeName(mSettings.driverType)) + " could not be opened (null driver, silent)";
}

void AppHost::Render(double** inputs, double** outputs, int nFrames)
{
  iplug::IMidiMsg msg;
  SysExRecord rec;
  const int inChan = mInChan.load(std::memory_order_relaxed);
  int done = 0;
  while (done < nFrames)
  {
    const int n = std::min(kProcessBlock, nFrames - done);
    // Read before the ring: an input is marked closed only once it can
    // deliver no more, so all it sent is in the ring by now.
    const uint64_t closed = mClosedInputs.load(std::memory_order_acquire);
    int input = MidiInputRouter::kNoInput;
    while (mRouter.PopShort(msg, input))
      if (mInputFilter.Pass(msg.mStatus, msg.mData1, msg.mData2, inChan))
      {
        mInputHeld.Record(input, msg.mStatus, msg.mData1, msg.mData2);
        mPlugin->ProcessMidiMsg(msg);
      }
    if (closed != 0)
      EndClosedInputs(closed, inChan);
    while (mRouter.PopSysEx(rec))
      mPlugin->ProcessSysEx(iplug::ISysEx(0, rec.data, rec.size));
    while (mPlugin->PopMidiFromEditor(msg))
      mPlugin->ProcessMidiMsg(msg);
    double* ins[2] = {nullptr, nullptr};
    if (inputs)
    {
      ins[0] = inputs[0] ? inputs[0] + done : nullptr;
      ins[1] = inputs[1] ? inputs[1] + done : nullptr;
    }
    double* outs[2] = {outputs[0] + done, outputs[1] + done};
    mPlugin->ProcessBlock(inputs ? ins : nullptr, outs, n);
    SendOutgoingMidi();
    done += n;
  }
}

void AppHost::EndClosedInputs(uint64_t closed, int inChan)
{
  for (int input = 0; input < InputHeldNotes::kMaxInputs; ++input)
  {
    if (((closed >> input) & 1) == 0)
      continue;
    // Through the filter as well, so that it counts the ends it lets in.
    // They sound and pass on as the input's own messages would, but no
    // player moved anything: they move no mapped parameter and are never
    // learned.
    mInputHeld.EndAll(input,
                      [this, inChan](uint8_t status, uint8_t data1, uint8_t data2)
                      {
                        if (mInputFilter.Pass(status, data1, data2, inChan))
                          mPlugin->ProcessHeldMidiEnd(iplug::IMidiMsg(0, status, data1, data2));
                      });
  }
  // The numbers may be given to new inputs again.
  mClosedInputs.fetch_and(~closed, std::memory_order_release);
}

void AppHost::SendOutgoingMidi()
{
  if (mSender)
  {
    const int outChan = mOutChan.load(std::memory_order_relaxed);
    for (int i = 0; i < mPlugin->NOutgoingMidi(); ++i)
    {
      const iplug::IMidiMsg& m = mPlugin->OutgoingMidi(i);
      // A note held while the output channel changed ends where it started.
      HeldNoteChannels::Statuses statuses;
      const int n = mHeldNotes.Route(m.mStatus, m.mData1, m.mData2, outChan, statuses);
      for (int k = 0; k < n; ++k)
      {
        const uint8_t bytes[3] = {statuses[static_cast<size_t>(k)], m.mData1, m.mData2};
        mSender->PushFromAudio(bytes, static_cast<size_t>(ShortMessageLength(m.mStatus)));
      }
    }
    for (int i = 0; i < mPlugin->NOutgoingSysEx(); ++i)
    {
      const auto& s = mPlugin->OutgoingSysEx(i);
      mSender->PushFromAudio(s.mData.data(), static_cast<size_t>(s.mSize));
    }
  }
  mPlugin->ClearOutgoingMidi();
}

bool AppHost::SendFromUi(const uint8_t* data, size_t size)
{
  return mSender && mOutOpen && mSender->PushFromUi(data, size);
}

} // namespace odl::app
