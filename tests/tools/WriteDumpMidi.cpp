// Writes the MIDI file of a 16-frame dump on unit 3 to the path given, for
// the check by an independent MIDI file reader (tests/scripts/check_dump_midi.py).
// The frames' data bytes are (frame * 31 + byte) mod 128.

#include <cstdio>
#include <vector>

#include "hwlink/DumpMidiFile.h"

int main(int argc, char** argv)
{
  if (argc != 2)
  {
    std::fprintf(stderr, "usage: %s OUTPUT.mid\n", argv[0]);
    return 2;
  }
  std::vector<uint8_t> dump;
  for (int f = 0; f < 16; ++f)
  {
    dump.insert(dump.end(), {0xF0, 0x41, 0x42, 0x03, 0x20});
    unsigned sum = 0;
    for (int k = 0; k < 248; ++k)
    {
      const auto b = static_cast<uint8_t>((f * 31 + k) % 128);
      dump.push_back(b);
      sum += b;
    }
    dump.push_back(static_cast<uint8_t>((128 - sum % 128) % 128));
    dump.push_back(0xF7);
  }
  const std::vector<uint8_t> file = odl::hwlink::BuildDumpSmf(dump, 16);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr)
    return 1;
  const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  return std::fclose(out) == 0 && ok ? 0 : 1;
}
