// libFuzzer target: the MKS-80 parsers read bytes that arrive from outside
// (a device, a host's MIDI, a file). Any byte string must be parsed without
// reading outside it, and every result must keep its contract: a failure
// has no changes, a success has no error text, every change names a
// parameter the device can reach and holds a normalized value.
//
//   cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DODL_FUZZ=ON
//   cmake --build build/fuzz --target fuzz_mks80_parsers
//   ./build/fuzz/tests/fuzz/fuzz_mks80_parsers -max_total_time=60 -max_len=512 NEW_DIR tests/fuzz/corpus_mks80
//
// tests/fuzz/corpus_mks80 holds one well-formed message of each kind.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "hwlink/Mks80Parsers.h"

namespace
{
bool Reachable(int32_t idx)
{
  return (idx >= 0 && idx <= 16) || (idx >= 18 && idx <= 65) || (idx >= 67 && idx <= 114) || (idx >= 168 && idx <= 180);
}

void Check(const odl::hwlink::Mks80ParamChanges& r)
{
  if (r.count < 0 || r.count > odl::hwlink::kMaxParamChanges)
    std::abort();
  if (r.ok && r.error != nullptr)
    std::abort();
  if (!r.ok && r.count != 0)
    std::abort();
  for (int32_t k = 0; k < r.count; ++k)
  {
    const auto& e = r.entries[static_cast<size_t>(k)];
    if (!Reachable(e.paramIdx) || !std::isfinite(e.value) || e.value < 0.0 || e.value > 1.0)
      std::abort();
  }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20))
    return 0;
  // An exact-size copy, so reading one byte past it is caught.
  std::vector<uint8_t> bytes(data, data + size);
  const uint8_t* p = bytes.empty() ? nullptr : bytes.data();
  const int32_t n = static_cast<int32_t>(size);

  const auto ipr = odl::hwlink::ParseIpr(p, n);
  Check(ipr);
  const auto apr = odl::hwlink::ParseApr(p, n);
  Check(apr);
  if (apr.ok && apr.count != 48 && apr.count != 14)
    std::abort();

  const auto bulk = odl::hwlink::ParseBulkMessage(p, n);
  if (bulk.ok && bulk.error != nullptr)
    std::abort();
  if (bulk.ok && bulk.opcode == 0x42)
  {
    unsigned sum = bulk.checksum;
    for (uint8_t b : bulk.data)
      sum += b;
    if ((sum & 0x7F) != 0 || n != 255)
      std::abort();
  }
  if (bulk.unit > 0x0F)
    std::abort();
  return 0;
}
