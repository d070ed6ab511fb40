#pragma once
// ArpNoteEvent: one note event that the arpeggiator writes for a block. The
// plug-in object owns the buffer (kArpEventCapacity entries) and applies the
// events to the layers at their sample offsets.

#include <cstdint>

namespace odl::dsp
{

// Size of the event buffer that the plug-in object passes to every block.
inline constexpr int kArpEventCapacity = 256;

struct ArpNoteEvent
{
  static constexpr std::uint8_t kNoteOff = 0;
  static constexpr std::uint8_t kNoteOn = 1;

  std::int32_t offset = 0;  // sample offset within the block, 0..frames-1
  std::uint8_t kind = 0;    // kNoteOn or kNoteOff
  std::uint8_t note = 0;    // 0..127
  std::uint8_t channel = 0; // 0..15; 0 in note-offs
  double velocity = 0.0;    // 0..1; 0 in note-offs
};

} // namespace odl::dsp
