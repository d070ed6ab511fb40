#pragma once
// Records that travel through the plug-in object's single-producer rings.

#include <cstdint>

namespace odl
{

// A parameter value on its way to another thread (normalized 0..1).
struct ParamChange
{
  int32_t paramIdx = -1;
  double value = 0.0;
};

// System Exclusive received from the host, copied whole.
struct SysExRecord
{
  static constexpr int kMaxBytes = 512;
  int32_t offset = 0;
  int32_t size = 0;
  uint8_t data[kMaxBytes] = {};
};

// A controller learned for a parameter: controller number in the upper 32
// bits, parameter index in the lower 32 bits.
struct MidiLearnEvent
{
  uint64_t packed = 0;

  static MidiLearnEvent Make(uint32_t controller, uint32_t paramIdx)
  {
    return MidiLearnEvent{(static_cast<uint64_t>(controller) << 32) | paramIdx};
  }
  uint32_t Controller() const { return static_cast<uint32_t>(packed >> 32); }
  uint32_t ParamIdx() const { return static_cast<uint32_t>(packed & 0xFFFFFFFFu); }
};

// A handshake reply for the MKS-80: 0x43 ACK, 0x4E ERR, 0x4F RJC.
struct Mks80Reply
{
  uint8_t opcode = 0;
  uint8_t unit = 0;
};

// One bulk-handshake message from the MKS-80.
struct Mks80BulkRecord
{
  uint8_t opcode = 0; // 0x40 WSF, 0x41 RQF, 0x42 DAT, 0x43 ACK, 0x45 EOF, 0x4E ERR, 0x4F RJC
  uint8_t unit = 0;
  uint8_t format = 0;
  uint8_t checksum = 0;
  uint8_t data[248] = {};
};

} // namespace odl
