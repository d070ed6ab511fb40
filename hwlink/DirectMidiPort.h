#pragma once
// DirectMidiPort: the program's own MIDI connection to the MKS-80, one input
// and one output port opened by name. The receive path polls the input while
// it is open (and then ignores the device's System Exclusive from the host);
// the senders prefer the output while it is open. UI thread only.

#include <cstdint>
#include <vector>

namespace odl::hwlink
{

class DirectMidiPort
{
public:
  virtual ~DirectMidiPort() = default;

  virtual bool IsInputOpen() const = 0;
  virtual bool IsOutputOpen() const = 0;
  // Takes the next received message into `message` (emptied first); false
  // when none was waiting.
  virtual bool Poll(std::vector<uint8_t>& message) = 0;
  // Hands one complete message to the output; false when it could not.
  virtual bool Send(const uint8_t* data, int32_t size) = 0;
};

} // namespace odl::hwlink
