/*
 * Stands in for a sound card by running the render callback on its own thread. Start checks the
 * stream against the settings' limits, stores the rate and buffer size, then paces one render per
 * buffer on the steady clock. The output buffers are discarded.
 */
#include "standalone/NullAudioDriver.h"

#include "standalone/AppSettings.h"

#include <chrono>
#include <vector>

namespace odl::app
{

bool NullAudioDriver::Start(const Stream& stream, Render render, std::string& error)
{
  // Any earlier thread is joined first, so two render loops never run at once.
  Stop();
  if (stream.sampleRate < kMinSampleRate || stream.sampleRate > kMaxSampleRate || stream.bufferSize < kMinBufferSize ||
      stream.bufferSize > kMaxBufferSize)
  {
    error = "null driver: unsupported rate or buffer size";
    return false;
  }
  mSampleRate = stream.sampleRate;
  mBufferSize = stream.bufferSize;
  mRunning.store(true);
  const int frames = mBufferSize;
  const bool wantsInput = stream.wantsInput;
  // The period is one buffer's duration: 512 frames at 44100 Hz gives about 11.6 ms.
  const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(static_cast<double>(frames) / mSampleRate));
  mThread = std::thread(
      [this, render = std::move(render), frames, wantsInput, period]
      {
        // The buffers are allocated once per start; the input buffers stay zero, so a render that
        // wants input reads silence.
        std::vector<double> l(frames), r(frames), il(frames, 0.0), ir(frames, 0.0);
        double* outs[2] = {l.data(), r.data()};
        double* ins[2] = {il.data(), ir.data()};
        auto next = std::chrono::steady_clock::now();
        while (mRunning.load(std::memory_order_acquire))
        {
          // Input buffers are passed only when the stream asked for input.
          render(wantsInput ? ins : nullptr, outs, frames);
          next += period;
          const auto now = std::chrono::steady_clock::now();
          if (next < now)
            next = now; // late: go on from now rather than in a burst
          // The deadline advances from the last one rather than from now, so time spent rendering
          // does not stretch the period.
          std::this_thread::sleep_until(next);
        }
      });
  return true;
}

void NullAudioDriver::Stop()
{
  mRunning.store(false);
  if (mThread.joinable())
    mThread.join();
}

std::unique_ptr<AudioDriver> MakeNullAudioDriver()
{
  return std::make_unique<NullAudioDriver>();
}

} // namespace odl::app
