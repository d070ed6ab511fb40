#pragma once
// The dump MIDI file: a Standard MIDI File (format 0, one track, 480 ticks
// per quarter note, 120 beats per minute) that replays a bulk dump with its
// handshake: WSF, every message of the dump 200 ms apart, EOF. And the scan
// that finds the DAT messages in a byte buffer for sending a dump. Pure
// functions, any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace odl::hwlink
{

// A DAT message inside a buffer: the offset of its F0 and its length
// including the F7.
struct DatFrameRef
{
  uint64_t offset = 0;
  uint64_t length = 0;
};

// Four bytes, most significant first.
void AppendU32BE(std::vector<uint8_t>& out, uint32_t value);
// A MIDI variable-length quantity: 7-bit groups, most significant first, bit
// 7 set in every byte but the last (at most 5 bytes).
void AppendVlq(std::vector<uint8_t>& out, uint32_t value);

// Every complete message F0 ... F7 whose bytes 1 and 2 are 41 42 (at least
// 4 bytes), in order; a message cut off by the end of the buffer ends the
// scan. Length, unit, format and checksum are taken as found.
std::vector<DatFrameRef> FindDatFrames(const std::vector<uint8_t>& buffer);

// The file of a received dump (the concatenated messages and their DAT
// count); empty when the count is below 1 or the bytes hold no complete
// message. WSF and EOF carry the unit of the first DAT message (0 without one).
std::vector<uint8_t> BuildDumpSmf(const std::vector<uint8_t>& bytes, int32_t datCount);

// "MKS-80-Backup-" and the local date and time as YYYYMMDD-HHMMSS.
std::string DefaultDumpFileName();

} // namespace odl::hwlink
