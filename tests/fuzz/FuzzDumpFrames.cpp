// libFuzzer target: the DAT frame scanner and the dump MIDI file writer read
// bytes that come from files (a payload the page decoded from any file). For
// any byte string the scanner must name only complete F0 41 42 ... F7
// messages inside the buffer, in order and without overlap, and the writer's
// file must read back, event by event, as the handshake around exactly the
// complete messages of the input.
//
//   cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DODL_FUZZ=ON
//   cmake --build build/fuzz --target fuzz_dump_frames
//   ./build/fuzz/tests/fuzz/fuzz_dump_frames -max_total_time=60 -max_len=4096 NEW_DIR tests/fuzz/corpus_dump
//
// tests/fuzz/corpus_dump holds two DAT frames after an APR message.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "hwlink/DumpMidiFile.h"

namespace
{
void Require(bool condition)
{
  if (!condition)
    std::abort();
}

struct Reader
{
  const std::vector<uint8_t>& b;
  size_t pos = 0;

  uint8_t Byte()
  {
    Require(pos < b.size());
    return b[pos++];
  }
  uint32_t U32()
  {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
      v = (v << 8) | Byte();
    return v;
  }
  uint32_t Vlq()
  {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
    {
      const uint8_t c = Byte();
      v = (v << 7) | (c & 0x7F);
      if ((c & 0x80) == 0)
        return v;
    }
    std::abort(); // the writer never needs more than 4 bytes here
  }
  std::vector<uint8_t> Take(size_t n)
  {
    Require(n <= b.size() - pos);
    std::vector<uint8_t> out(b.begin() + static_cast<std::ptrdiff_t>(pos),
                             b.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
    return out;
  }
};

// The complete messages of the input, as the writer must see them.
std::vector<std::vector<uint8_t>> Messages(const std::vector<uint8_t>& in)
{
  std::vector<std::vector<uint8_t>> out;
  size_t i = 0;
  while (i < in.size())
  {
    if (in[i] != 0xF0)
    {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < in.size() && in[j] != 0xF7)
      ++j;
    if (j >= in.size())
      break;
    out.emplace_back(in.begin() + static_cast<std::ptrdiff_t>(i), in.begin() + static_cast<std::ptrdiff_t>(j + 1));
    i = j + 1;
  }
  return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 16))
    return 0;
  const std::vector<uint8_t> in(data, data + size);

  uint64_t end = 0;
  for (const auto& f : odl::hwlink::FindDatFrames(in))
  {
    Require(f.offset >= end && f.length >= 4 && f.length <= in.size() - f.offset);
    Require(in[f.offset] == 0xF0 && in[f.offset + 1] == 0x41 && in[f.offset + 2] == 0x42);
    Require(in[f.offset + f.length - 1] == 0xF7);
    for (uint64_t k = f.offset + 1; k + 1 < f.offset + f.length; ++k)
      Require(in[k] != 0xF7);
    end = f.offset + f.length;
  }

  const auto messages = Messages(in);
  const auto file = odl::hwlink::BuildDumpSmf(in, 1);
  Require(file.empty() == messages.empty());
  if (file.empty())
    return 0;
  Reader r{file};
  Require(r.U32() == 0x4D546864 && r.U32() == 6 && r.U32() == 0x00000001 && r.Byte() == 0x01 && r.Byte() == 0xE0);
  Require(r.U32() == 0x4D54726B);
  Require(r.U32() == file.size() - 22);
  Require(r.Vlq() == 0 && r.Byte() == 0xFF && r.Byte() == 0x51 && r.Byte() == 0x03);
  r.Take(3);
  std::vector<std::vector<uint8_t>> events;
  for (;;)
  {
    const uint32_t delta = r.Vlq();
    const uint8_t status = r.Byte();
    if (status == 0xFF)
    {
      Require(r.Byte() == 0x2F && r.Byte() == 0x00 && r.pos == file.size() && delta == 0);
      break;
    }
    Require(status == 0xF0 && delta == (events.empty() ? 0u : 192u));
    std::vector<uint8_t> m = {0xF0};
    const auto rest = r.Take(r.Vlq());
    m.insert(m.end(), rest.begin(), rest.end());
    events.push_back(m);
  }
  // WSF, every complete message, EOF.
  Require(events.size() == messages.size() + 2);
  Require(events.front().size() == 13 && events.front()[2] == 0x40 && events.back().size() == 6 &&
          events.back()[2] == 0x45 && events.front()[3] == events.back()[3]);
  for (size_t k = 0; k < messages.size(); ++k)
    Require(events[k + 1] == messages[k]);
  return 0;
}
