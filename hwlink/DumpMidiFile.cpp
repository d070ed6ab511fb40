/*
 * Builds a Standard MIDI File that replays a received dump, and scans byte buffers for System
 * Exclusive messages. ScanMessages is the shared walker. FindDatFrames keeps the messages whose ID
 * and operation bytes mark a DAT frame. BuildDumpSmf collects every complete message, takes the
 * unit from the first DAT frame, and writes one track behind an MThd header: a tempo event, a WSF
 * handshake, each message and an EOF handshake. AppendVlq and AppendU32BE encode the track's delta
 * times, event lengths and chunk sizes.
 */
#include "hwlink/DumpMidiFile.h"

#include <cstdio>
#include <ctime>
#include <initializer_list>

#include "hwlink/Mks80Builders.h"
#include "hwlink/Mks80Messages.h"

namespace odl::hwlink
{

namespace
{
constexpr uint32_t kTicksPerQuarter = 480;
constexpr uint32_t kMicrosPerQuarter = 500000; // 120 beats per minute
// 192 ticks at 480 per quarter and 0.5 s per quarter: 192 / 480 × 0.5 s = 0.2 s.
constexpr uint32_t kMessageDelta = 192;        // 200 ms at that tempo

// One byte at a time: GCC 12 at -O3 misreads a vector insert of an
// initializer list as an overflow.
void AppendBytes(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes)
{
  for (uint8_t b : bytes)
    out.push_back(b);
}

// The complete messages F0 ... F7 of a buffer, in order. An F0 without a
// later F7 ends the scan; bytes outside messages are skipped.
template <typename Visit> void ScanMessages(const std::vector<uint8_t>& bytes, Visit visit)
{
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n)
  {
    if (bytes[i] != kSysExStart)
    {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < n && bytes[j] != kSysExEnd)
      ++j;
    // An F0 with no F7 after it ends the scan, so a cut-off message is never visited.
    if (j >= n)
      return;
    visit(i, j - i + 1);
    // The scan resumes after the F7, so an F0 inside a message's data cannot start a nested one.
    i = j + 1;
  }
}

// An event of the track: F0, the length of the rest, the rest (up to and
// including the F7).
void AppendSysExEvent(std::vector<uint8_t>& track, uint32_t delta, const uint8_t* message, size_t length)
{
  AppendVlq(track, delta);
  track.push_back(kSysExStart);
  // The length counts the bytes after F0 up to and including F7: a 10-byte message is written as
  // F0, 9, then 9 bytes.
  AppendVlq(track, static_cast<uint32_t>(length - 1));
  track.insert(track.end(), message + 1, message + length);
}
} // namespace

void AppendU32BE(std::vector<uint8_t>& out, uint32_t value)
{
  // Example: 6 gives 00 00 00 06.
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<uint8_t>((value >> shift) & 0xFF));
}

void AppendVlq(std::vector<uint8_t>& out, uint32_t value)
{
  // Five 7-bit groups hold 35 bits, enough for any 32-bit value; the do-while writes zero as the
  // single byte 00.
  uint8_t groups[5];
  int count = 0;
  do
  {
    groups[count++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  for (int k = count - 1; k >= 0; --k)
    out.push_back(static_cast<uint8_t>(groups[k] | (k > 0 ? 0x80 : 0x00)));
}

std::vector<DatFrameRef> FindDatFrames(const std::vector<uint8_t>& buffer)
{
  std::vector<DatFrameRef> frames;
  ScanMessages(buffer,
               [&](size_t offset, size_t length)
               {
                 // A length above 3 keeps bytes 1 and 2 inside the message, before its F7.
                 if (length > 3 && buffer[offset + 1] == kRolandId && buffer[offset + 2] == kOpDat)
                   frames.push_back(DatFrameRef{offset, length});
               });
  return frames;
}

std::vector<uint8_t> BuildDumpSmf(const std::vector<uint8_t>& bytes, int32_t datCount)
{
  // datCount is only tested for being positive; the messages are counted from the bytes
  // themselves.
  if (bytes.empty() || datCount <= 0)
    return {};

  struct Span
  {
    size_t offset;
    size_t length;
  };
  std::vector<Span> messages;
  bool unitFound = false;
  uint8_t unit = 0;
  ScanMessages(bytes,
               [&](size_t offset, size_t length)
               {
                 messages.push_back(Span{offset, length});
                 // A length of at least 5 puts byte 3 before the F7, so the unit is read from the
                 // message.
                 if (!unitFound && length >= 5 && bytes[offset + 1] == kRolandId && bytes[offset + 2] == kOpDat)
                 {
                   unitFound = true;
                   // The unit is the low four bits of byte 3; it stays 0 when no message
                   // qualifies.
                   unit = bytes[offset + 3] & 0x0F;
                 }
               });
  if (messages.empty())
    return {};

  std::vector<uint8_t> track;
  track.reserve(64 + bytes.size() + messages.size() * 8);
  // Tempo: FF 51 03 and three bytes of microseconds per quarter note.
  AppendBytes(track, {0x00, 0xFF, 0x51, 0x03});
  track.push_back(static_cast<uint8_t>((kMicrosPerQuarter >> 16) & 0xFF));
  track.push_back(static_cast<uint8_t>((kMicrosPerQuarter >> 8) & 0xFF));
  track.push_back(static_cast<uint8_t>(kMicrosPerQuarter & 0xFF));

  uint8_t handshake[kFileRequestBytes];
  const int32_t wsf = BuildWsf(unit, handshake, sizeof(handshake));
  // The handshake starts at delta 0; each later event, EOF included, comes 192 ticks after the one
  // before.
  AppendSysExEvent(track, 0, handshake, static_cast<size_t>(wsf));
  for (const Span& m : messages)
    AppendSysExEvent(track, kMessageDelta, bytes.data() + m.offset, m.length);
  const int32_t eof = BuildEof(unit, handshake, sizeof(handshake));
  AppendSysExEvent(track, kMessageDelta, handshake, static_cast<size_t>(eof));
  // End-of-track meta event, which closes the track.
  AppendBytes(track, {0x00, 0xFF, 0x2F, 0x00});

  std::vector<uint8_t> file;
  file.reserve(22 + track.size());
  AppendBytes(file, {'M', 'T', 'h', 'd'});
  AppendU32BE(file, 6);
  // Format 0, one track.
  AppendBytes(file, {0x00, 0x00, 0x00, 0x01});
  file.push_back(static_cast<uint8_t>(kTicksPerQuarter >> 8));
  file.push_back(static_cast<uint8_t>(kTicksPerQuarter & 0xFF));
  AppendBytes(file, {'M', 'T', 'r', 'k'});
  // The track length is written after the whole track has been built, so it counts every event.
  AppendU32BE(file, static_cast<uint32_t>(track.size()));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

std::string DefaultDumpFileName()
{
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  // If strftime fails, the stamp is empty and the name is only the prefix.
  if (std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local) == 0)
    stamp[0] = '\0';
  return std::string("MKS-80-Backup-") + stamp;
}

} // namespace odl::hwlink
