// libFuzzer target: the host state is outside input (project files travel
// between machines). Any byte string handed to UnserializeState must be
// survived without reading outside the chunk, and the object must render
// finite audio afterwards. The position it answers is the one the chunk's
// layout gives (-1 for a short parameter block, which changes nothing;
// after a text cut short, the end its length announces, beyond the chunk).
//
//   cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DODL_FUZZ=ON
//   cmake --build build/fuzz --target fuzz_host_state
//   ./build/fuzz/tests/fuzz/fuzz_host_state -max_total_time=60 -max_len=8192 NEW_DIR tests/fuzz/corpus
//
// tests/fuzz/corpus holds a saved state (with a bank text and a controller
// assignment in its extras) so mutations reach past the parameter block.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/Ondrel.h"
#include "platform/IPlugTimer.h"

namespace
{
odl::Ondrel& Instance()
{
  static std::unique_ptr<odl::Ondrel> plug = []
  {
    iplug::IPlugAPIBase::SetTimerFactory([](iplug::Timer::Callback cb, int ms)
                                         { return iplug::Timer::CreateManual(std::move(cb), ms); });
    auto p = std::make_unique<odl::Ondrel>(iplug::InstanceInfo{});
    p->SetSampleRate(48000.0);
    p->OnReset();
    return p;
  }();
  return *plug;
}

// The chunk's layout: 362 doubles, then four texts (bank state, MIDI input,
// MIDI output, extras), each an int32 length and its bytes. A text whose
// length field is missing, or whose announced end lies beyond any position,
// ends the reading before it; a negative length counts as 0; a text cut
// short still moves the position to its announced end.
constexpr int64_t kParameterBlockBytes = 362 * 8;

int64_t ExpectedPosition(const uint8_t* data, size_t size)
{
  const int64_t total = static_cast<int64_t>(size);
  if (total < kParameterBlockBytes)
    return -1;
  int64_t pos = kParameterBlockBytes;
  for (int text = 0; text < 4; ++text)
  {
    if (total - pos < 4)
      return pos;
    int32_t length = 0;
    std::memcpy(&length, data + pos, sizeof length);
    const int64_t next = pos + 4 + (length > 0 ? length : 0);
    if (next > std::numeric_limits<int>::max())
      return pos;
    pos = next;
  }
  return pos;
}

std::vector<uint8_t> SavedState(odl::Ondrel& plug)
{
  iplug::IByteChunk saved;
  plug.SerializeState(saved);
  return std::vector<uint8_t>(saved.GetData(), saved.GetData() + saved.Size());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  odl::Ondrel& plug = Instance();
  if (size > (1u << 24))
    return 0;
  iplug::IByteChunk chunk;
  chunk.PutBytes(data, static_cast<int>(size));
  const std::vector<uint8_t> before = SavedState(plug);
  const int pos = plug.UnserializeState(chunk, 0);
  if (pos != ExpectedPosition(data, size))
    std::abort();
  if (pos == -1 && SavedState(plug) != before) // refused: nothing changed
    std::abort();
  double left[64], right[64];
  double* outs[2] = {left, right};
  iplug::IMidiMsg note;
  note.MakeNoteOnMsg(60, 100, 0);
  plug.ProcessMidiMsg(note);
  plug.ProcessBlock(nullptr, outs, 64);
  plug.ClearOutgoingMidi();
  for (int i = 0; i < 64; ++i)
    if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
      std::abort();
  return 0;
}
