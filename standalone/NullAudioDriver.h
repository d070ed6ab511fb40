#pragma once
// NullAudioDriver: the audio driver of a machine without a sound card. A
// thread of its own calls the render function every bufferSize / sampleRate
// seconds (paced on the steady clock, never catching up in a burst) and
// throws the output away.

#include <atomic>
#include <thread>

#include "standalone/AudioDriver.h"

namespace odl::app
{

class NullAudioDriver : public AudioDriver
{
public:
  ~NullAudioDriver() override { Stop(); }
  std::string Name() const override { return "Null (no audio device)"; }
  std::vector<std::string> OutputDevices() override { return {"Null output"}; }
  std::vector<std::string> InputDevices() override { return {"Null input"}; }
  bool Start(const Stream& stream, Render render, std::string& error) override;
  void Stop() override;
  bool IsRunning() const override { return mRunning.load(); }
  int SampleRate() const override { return mSampleRate; }
  int BufferSize() const override { return mBufferSize; }

private:
  std::atomic<bool> mRunning{false};
  int mSampleRate = 44100;
  int mBufferSize = 512;
  std::thread mThread;
};

} // namespace odl::app
