/*
 * Wraps one RtAudio object, bound to one API, behind the AudioDriver interface. MakeRtAudioDriver
 * maps indexes 0, 1 and 2 to PulseAudio, JACK and ALSA, and builds a driver only if this RtAudio
 * build has that API. Start stops any earlier stream, resolves the device names, opens a stereo,
 * non-interleaved 64-bit float stream and keeps the rate and buffer size RtAudio granted. Callback
 * then hands per-channel pointers to the stored Render.
 */
#include "standalone/RtAudioDriver.h"

#include <exception>

#include "core/Logger.h"

namespace odl::app
{

namespace
{
// Given to openStream as the error callback, so stream errors go into the log with their type
// number.
void LogRtAudioError(RtAudioError::Type type, const std::string& text)
{
  Logger::Instance().Log("RtAudio: %s (type %d)", text.c_str(), static_cast<int>(type));
}
} // namespace

RtAudioDriver::RtAudioDriver(RtAudio::Api api, std::unique_ptr<RtAudio> audio)
    : mApi(api)
    , mAudio(std::move(audio))
{
  // RtAudio prints no warnings; its errors reach the log through the handlers here.
  mAudio->showWarnings(false);
}

RtAudioDriver::~RtAudioDriver()
{
  // The stream is stopped and closed before mAudio and mRender go, since Callback uses both.
  Stop();
}

std::string RtAudioDriver::Name() const
{
  return RtAudio::getApiDisplayName(mApi);
}

// Lists the probed devices that have at least one channel in the requested direction, in RtAudio's
// index order. If RtAudio throws, the error is logged and the names gathered so far are returned.
std::vector<std::string> RtAudioDriver::Devices(bool output)
{
  std::vector<std::string> out;
  try
  {
    const unsigned n = mAudio->getDeviceCount();
    for (unsigned i = 0; i < n; ++i)
    {
      const RtAudio::DeviceInfo info = mAudio->getDeviceInfo(i);
      if (info.probed && (output ? info.outputChannels : info.inputChannels) >= 1)
        out.push_back(info.name);
    }
  }
  catch (const std::exception& e)
  {
    Logger::Instance().Log("RtAudio: device list failed: %s", e.what());
  }
  return out;
}

std::vector<std::string> RtAudioDriver::OutputDevices()
{
  return Devices(true);
}
std::vector<std::string> RtAudioDriver::InputDevices()
{
  return Devices(false);
}

// Returns the first probed device with that name and channels in the direction. Otherwise it
// returns RtAudio's default, or -1 when there are no devices. So a saved name that has gone falls
// back to the default instead of failing.
int RtAudioDriver::FindDevice(const std::string& name, bool output)
{
  const unsigned n = mAudio->getDeviceCount();
  for (unsigned i = 0; i < n; ++i)
  {
    const RtAudio::DeviceInfo info = mAudio->getDeviceInfo(i);
    if (info.probed && info.name == name && (output ? info.outputChannels : info.inputChannels) >= 1)
      return static_cast<int>(i);
  }
  if (n == 0)
    return -1;
  return static_cast<int>(output ? mAudio->getDefaultOutputDevice() : mAudio->getDefaultInputDevice());
}

int RtAudioDriver::Callback(void* out, void* in, unsigned int nFrames, double time, RtAudioStreamStatus status,
                            void* data)
{
  (void)time;
  (void)status;
  // data is the this pointer that Start passed to openStream.
  auto* self = static_cast<RtAudioDriver*>(data);
  // Non-interleaved: channel c starts at c * nFrames.
  double* outBase = static_cast<double*>(out);
  // Two channels each way, matching the nChannels set in Start.
  double* outs[2] = {outBase, outBase + nFrames};
  double* inBase = static_cast<double*>(in);
  double* ins[2] = {inBase, inBase ? inBase + nFrames : nullptr};
  // Render gets null inputs unless an input device was opened and input data arrived.
  self->mRender(self->mHasInput && inBase ? ins : nullptr, outs, static_cast<int>(nFrames));
  return 0;
}

bool RtAudioDriver::Start(const Stream& stream, Render render, std::string& error)
{
  // Any open stream is closed first, so Start also restarts with new settings.
  Stop();
  try
  {
    const int outDev = FindDevice(stream.outDevice, true);
    if (outDev < 0)
    {
      error = "no audio output device";
      return false;
    }
    // The names reported later are the devices actually used, which differ from the requested ones
    // after a fallback.
    mOutName = mAudio->getDeviceInfo(static_cast<unsigned>(outDev)).name;
    mInName.clear();
    RtAudio::StreamParameters outParams;
    outParams.deviceId = static_cast<unsigned>(outDev);
    outParams.nChannels = 2;
    RtAudio::StreamParameters inParams;
    // An input device that is not found leaves the stream output-only rather than failing.
    mHasInput = false;
    if (stream.wantsInput)
    {
      const int inDev = FindDevice(stream.inDevice, false);
      if (inDev >= 0)
      {
        inParams.deviceId = static_cast<unsigned>(inDev);
        inParams.nChannels = 2;
        mHasInput = true;
        mInName = mAudio->getDeviceInfo(static_cast<unsigned>(inDev)).name;
      }
    }
    RtAudio::StreamOptions options;
    options.flags = RTAUDIO_NONINTERLEAVED;
    options.streamName = "Ondrel";
    // frames is passed in and out, because openStream may change the buffer size.
    unsigned frames = static_cast<unsigned>(stream.bufferSize);
    mRender = std::move(render);
    mAudio->openStream(&outParams, mHasInput ? &inParams : nullptr, RTAUDIO_FLOAT64,
                       static_cast<unsigned>(stream.sampleRate), &frames, &RtAudioDriver::Callback, this, &options,
                       &LogRtAudioError);
    // The granted rate is kept, since it can differ from the requested one.
    mSampleRate = static_cast<int>(mAudio->getStreamSampleRate());
    mBufferSize = static_cast<int>(frames);
    mAudio->startStream();
    return true;
  }
  catch (const std::exception& e)
  {
    error = e.what();
    Logger::Instance().Log("RtAudio: could not start the stream: %s", e.what());
    // A failure after openStream can leave the stream open; it is closed here, and an error while
    // closing is ignored so the first message is the one returned.
    try
    {
      if (mAudio->isStreamOpen())
        mAudio->closeStream();
    }
    catch (const std::exception&)
    {
    }
    return false;
  }
}

void RtAudioDriver::Stop()
{
  try
  {
    if (mAudio->isStreamRunning())
      mAudio->stopStream();
    if (mAudio->isStreamOpen())
      mAudio->closeStream();
  }
  catch (const std::exception& e)
  {
    Logger::Instance().Log("RtAudio: closing the stream failed: %s", e.what());
  }
}

bool RtAudioDriver::IsRunning() const
{
  return mAudio->isStreamRunning();
}

std::unique_ptr<AudioDriver> MakeRtAudioDriver(int api, std::string& error)
{
  // The order here defines the driver numbers 0..2 used in the settings.
  static const RtAudio::Api apis[] = {RtAudio::LINUX_PULSE, RtAudio::UNIX_JACK, RtAudio::LINUX_ALSA};
  if (api < 0 || api > 2)
  {
    error = "unknown audio driver";
    return nullptr;
  }
  std::vector<RtAudio::Api> compiled;
  RtAudio::getCompiledApi(compiled);
  bool found = false;
  for (auto a : compiled)
    found = found || a == apis[api];
  if (!found)
  {
    error = "this RtAudio has no " + RtAudio::getApiDisplayName(apis[api]);
    return nullptr;
  }
  try
  {
    return std::make_unique<RtAudioDriver>(apis[api], std::make_unique<RtAudio>(apis[api]));
  }
  catch (const std::exception& e)
  {
    error = e.what();
    return nullptr;
  }
}

} // namespace odl::app
