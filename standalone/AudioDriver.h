#pragma once
// AudioDriver: one audio back end of the standalone program. It opens a
// stream of non-interleaved 64-bit stereo output (and stereo input for the
// effect edition) and calls the render function on its own thread. Open
// reports failure with a message instead of throwing.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace odl::app
{

class AudioDriver
{
public:
  // inputs may be null (no input stream); outputs: two channels.
  using Render = std::function<void(double** inputs, double** outputs, int nFrames)>;

  struct Stream
  {
    std::string inDevice, outDevice; // names; "Default Device" or unknown: the default
    int sampleRate = 44100;
    int bufferSize = 512;
    bool wantsInput = false;
  };

  virtual ~AudioDriver() = default;
  virtual std::string Name() const = 0;
  virtual std::vector<std::string> OutputDevices() = 0;
  virtual std::vector<std::string> InputDevices() = 0;
  // Stops any running stream, then opens and starts this one. On failure
  // `error` holds the reason.
  virtual bool Start(const Stream& stream, Render render, std::string& error) = 0;
  virtual void Stop() = 0;
  virtual bool IsRunning() const = 0;
  // The stream's real rate and buffer once started.
  virtual int SampleRate() const = 0;
  virtual int BufferSize() const = 0;
  // The devices the started stream uses (a name not found is replaced by the
  // system's default device); empty when not known.
  virtual std::string OutputDeviceName() const { return {}; }
  virtual std::string InputDeviceName() const { return {}; }
};

// A thread that renders a buffer every bufferSize / sampleRate seconds into
// nothing: the engine runs (meters move) without any sound card.
std::unique_ptr<AudioDriver> MakeNullAudioDriver();
// RtAudio with one API: 0 PulseAudio, 1 JACK, 2 ALSA. Null when this RtAudio
// was built without it or the driver object cannot be made (`error` says why).
std::unique_ptr<AudioDriver> MakeRtAudioDriver(int api, std::string& error);

} // namespace odl::app
