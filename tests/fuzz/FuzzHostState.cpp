// libFuzzer target: the host state is outside input (project files travel
// between machines). Any byte string handed to UnserializeState must be
// survived without reading outside the chunk, and the object must render
// finite audio afterwards.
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
#include <memory>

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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  odl::Ondrel& plug = Instance();
  iplug::IByteChunk chunk;
  chunk.PutBytes(data, static_cast<int>(size));
  const int pos = plug.UnserializeState(chunk, 0);
  if (pos > chunk.Size() || pos < -1)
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
