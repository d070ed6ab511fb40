#pragma once
// AppMidi: what the standalone program needs of a MIDI system. Input objects
// deliver each received message to a callback on the system's own thread;
// output objects send complete messages. The program's system is RtMidi on
// the ALSA sequencer (RtMidiSystem); tests use a scripted fake. Every
// operation may throw std::exception: the host guards each call.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace odl::app
{

class AppMidiPort
{
public:
  virtual ~AppMidiPort() = default;
  // The system's ports of this direction, our own program's excluded.
  virtual unsigned PortCount() = 0;
  virtual std::string PortName(unsigned number) = 0;
  virtual void Open(unsigned number, const std::string& localName) = 0;
  virtual void Close() = 0;
};

class AppMidiIn : public AppMidiPort
{
public:
  using Callback = std::function<void(const uint8_t* data, size_t size)>;
  // Installed before Open; cancelled before Close. System Exclusive and
  // active sensing are kept, timing messages ignored.
  virtual void SetCallback(Callback callback) = 0;
  virtual void CancelCallback() = 0;
};

class AppMidiOut : public AppMidiPort
{
public:
  virtual void Send(const uint8_t* data, size_t size) = 0;
};

class AppMidiSystem
{
public:
  virtual ~AppMidiSystem() = default;
  // Throw when the object cannot be made (no sequencer, for example).
  virtual std::unique_ptr<AppMidiIn> CreateInput(const std::string& clientName, unsigned queueLimit) = 0;
  virtual std::unique_ptr<AppMidiOut> CreateOutput(const std::string& clientName) = 0;
};

// RtMidi on the ALSA sequencer.
std::unique_ptr<AppMidiSystem> MakeRtMidiSystem();

} // namespace odl::app
