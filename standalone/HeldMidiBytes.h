#pragma once
// The bytes of the channel messages by which the standalone program keeps
// track of held notes and pedals (HeldNoteChannels, InputChannelFilter,
// PortHeldNotes): status nibbles, the hold pedals' and the channel-mode
// controllers' numbers, and the count a key's note-ons stop at.

#include <cstdint>

namespace odl::app::midi
{

constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kPolyPressure = 0xA0;
constexpr uint8_t kControlChange = 0xB0;
// Hold pedals; a value at or above kPedalDown is pressed.
constexpr uint8_t kSustain = 64;
constexpr uint8_t kSostenuto = 66;
constexpr uint8_t kPedalDown = 64;
// Channel-mode controllers: all sound off, reset controllers, local
// control, all notes off (omni off, omni on, mono and poly follow it and end
// the notes as well).
constexpr uint8_t kAllSoundOff = 120;
constexpr uint8_t kResetControllers = 121;
constexpr uint8_t kLocalControl = 122;
constexpr uint8_t kAllNotesOff = 123;
// The note-ons of one key counted at the most (one byte each).
constexpr uint8_t kMaxHeldCount = 255;

} // namespace odl::app::midi
