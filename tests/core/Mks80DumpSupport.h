#pragma once
// Helpers of the bulk-dump tests: the page's preset-action results, DAT
// messages written out from the device's layout, and the fake clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Mks80LinkHarness.h"
#include "core/JsonAccess.h"
#include "core/MsgTag.h"

namespace odl::test
{

inline const std::vector<uint8_t> kRqf0 = Hex("F0 41 41 00 20 4D 4B 53 2D 38 30 00 F7");

// The preset-action results (PresetActionResult) the page received since the last call.
inline std::vector<nlohmann::json> TakeResults(Mks80Link& link)
{
  std::vector<nlohmann::json> out;
  const std::string prefix = "SAMFD(" + std::to_string(kMsgTagPresetActionResult) + ", ";
  for (const auto& s : link.page->mScripts)
  {
    if (s.rfind(prefix, 0) != 0)
      continue;
    const size_t a = s.find('\'');
    const size_t b = s.rfind('\'');
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(odl::Base64Decode(s.substr(a + 1, b - a - 1), bytes));
    out.push_back(nlohmann::json::parse(std::string(bytes.begin(), bytes.end())));
  }
  link.page->mScripts.clear();
  return out;
}

inline int CountOpcode(const std::vector<std::vector<uint8_t>>& msgs, uint8_t op)
{
  int n = 0;
  for (const auto& m : msgs)
    n += (m.size() > 2 && m[0] == 0xF0 && m[2] == op) ? 1 : 0;
  return n;
}

// A DAT message of 248 data bytes with a correct checksum.
inline std::vector<uint8_t> Dat(uint8_t unit, int seed)
{
  std::vector<uint8_t> m = {0xF0, 0x41, 0x42, unit, 0x20};
  unsigned sum = 0;
  for (int k = 0; k < 248; ++k)
  {
    const uint8_t b = static_cast<uint8_t>((k * 3 + seed) & 0x7F);
    m.push_back(b);
    sum += b;
  }
  m.push_back(static_cast<uint8_t>((128 - sum % 128) % 128));
  m.push_back(0xF7);
  return m;
}

// The device's memory as the 255-byte messages it sends.
inline std::vector<uint8_t> DeviceFrames(const SimulatedMks80& device)
{
  std::vector<uint8_t> out;
  const auto& mem = device.Memory();
  for (size_t f = 0; f * 248 < mem.size(); ++f)
  {
    std::vector<uint8_t> m = {0xF0, 0x41, 0x42, device.Unit(), 0x20};
    unsigned sum = 0;
    for (size_t k = 0; k < 248; ++k)
    {
      m.push_back(mem[f * 248 + k]);
      sum += mem[f * 248 + k];
    }
    m.push_back(static_cast<uint8_t>((128 - sum % 128) % 128));
    m.push_back(0xF7);
    out.insert(out.end(), m.begin(), m.end());
  }
  return out;
}

inline std::string Frames64(int count, uint8_t unit = 0)
{
  std::vector<uint8_t> bytes;
  for (int k = 0; k < count; ++k)
  {
    const auto m = Dat(unit, k);
    bytes.insert(bytes.end(), m.begin(), m.end());
  }
  return odl::Base64Encode(bytes.data(), bytes.size());
}

inline void SetNowMs(Mks80Link& link, int64_t ms)
{
  link.clock.nowMicros = ms * 1000;
}

} // namespace odl::test
