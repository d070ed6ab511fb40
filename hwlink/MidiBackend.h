#pragma once
// MidiBackend: what MidiPortIo needs of a MIDI system: input and output
// objects that list the system's ports by number and open one of them. The
// program's back end is RtMidi on the ALSA sequencer (RtMidiBackend); tests
// use a scripted one. Every operation may throw: MidiPortIo guards each call
// and turns a failure into "closed", false or an empty list. The standalone
// program's own inputs take their messages by callback instead of the queue.
// One thread at a time per object (the UI thread; the standalone program's
// output is used by its sender thread under a lock), except the callback,
// which runs on the system's input thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace odl::hwlink
{

class MidiBackend
{
public:
  // One input or output object of the system (an RtMidiIn or RtMidiOut).
  class Port
  {
  public:
    virtual ~Port() = default;
    virtual unsigned PortCount() = 0;
    virtual std::string PortName(unsigned number) = 0;
    // Opens port `number`; `localName` names our end of the connection.
    virtual void Open(unsigned number, const std::string& localName) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() = 0;
    // Input: the next queued message into `message` (emptied when none).
    virtual void Receive(std::vector<uint8_t>& message) = 0;
    // Output: one complete message.
    virtual void Send(const uint8_t* data, size_t size) = 0;

    // Input: every message from now on goes to `callback`, on the system's
    // input thread, instead of the queue; an empty callback cancels it. Once
    // this returns, a delivery to the previous callback has finished and no
    // new one starts.
    using Callback = std::function<void(const uint8_t* data, size_t size)>;
    virtual void SetCallback(Callback callback)
    {
      (void)callback;
      throw std::logic_error("this MIDI input has no callback delivery");
    }
    // Input: whether active sensing (0xFE) is delivered (not by default).
    virtual void KeepActiveSensing(bool keep) { (void)keep; }
  };

  virtual ~MidiBackend() = default;
  // Both throw when the object cannot be made (no sequencer, for example).
  // The input delivers System Exclusive and ignores timing messages (time
  // code, clock) and active sensing; it keeps at most `queueLimit` messages.
  virtual std::unique_ptr<Port> CreateInput(const std::string& clientName, unsigned queueLimit) = 0;
  virtual std::unique_ptr<Port> CreateOutput(const std::string& clientName) = 0;
};

} // namespace odl::hwlink
