#pragma once
// RtAudioDriver: an audio driver on one RtAudio API (PulseAudio, JACK or
// ALSA). Every RtAudio error is caught, logged and returned as a message;
// none ends the program.

#include <memory>

#include <rtaudio/RtAudio.h>

#include "standalone/AudioDriver.h"

namespace odl::app
{

class RtAudioDriver : public AudioDriver
{
public:
  RtAudioDriver(RtAudio::Api api, std::unique_ptr<RtAudio> audio);
  ~RtAudioDriver() override;
  std::string Name() const override;
  std::vector<std::string> OutputDevices() override;
  std::vector<std::string> InputDevices() override;
  bool Start(const Stream& stream, Render render, std::string& error) override;
  void Stop() override;
  bool IsRunning() const override;
  int SampleRate() const override { return mSampleRate; }
  int BufferSize() const override { return mBufferSize; }
  std::string OutputDeviceName() const override { return mOutName; }
  std::string InputDeviceName() const override { return mInName; }

private:
  static int Callback(void* out, void* in, unsigned int nFrames, double time, RtAudioStreamStatus status, void* self);
  std::vector<std::string> Devices(bool output);
  int FindDevice(const std::string& name, bool output);

  RtAudio::Api mApi;
  std::unique_ptr<RtAudio> mAudio;
  Render mRender;
  bool mHasInput = false;
  int mSampleRate = 44100;
  int mBufferSize = 512;
  std::string mOutName, mInName;
};

} // namespace odl::app
