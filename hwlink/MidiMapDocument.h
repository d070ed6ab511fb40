#pragma once
// MidiMapDocument: the MIDI controller map as a map file (".odm", JSON):
//   {"assignments": [{"cc", "paramIdx", "paramName"}, ...],
//    "format": "com.ondrel.midi-map", "kind": "midi-map",
//    "pluginVersion": "1.0.16", "version": 1}
// A document is a map when its root is an object whose "format" or "kind"
// names it (either suffices). Reading keeps only assignments whose "paramIdx"
// (a learnable parameter) and "cc" (0..127) are JSON integers in range,
// checked as 64-bit numbers before they are narrowed.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace odl::hwlink
{

class MidiMapDocument
{
public:
  static constexpr int32_t kMapParams = 189;
  // Learning is impossible for the two "Reserved" tone parameters.
  static constexpr int32_t kReservedUpper = 17;
  static constexpr int32_t kReservedLower = 66;
  // A map holds at most one short entry per parameter: anything much larger
  // is not a map file and is refused before it is read.
  static constexpr uintmax_t kMaxFileBytes = 1u << 20;

  static bool Learnable(int64_t paramIdx);

  // ccOf(i) is the controller of parameter i (0..127) or -1; nameOf(i) its name.
  static nlohmann::json Build(const std::function<int32_t(int32_t)>& ccOf,
                              const std::function<std::string(int32_t)>& nameOf, const std::string& pluginVersion);
  static bool IsMap(const nlohmann::json& document);
  static std::vector<std::pair<int32_t, int32_t>> ReadAssignments(const nlohmann::json& document);
  // A JSON integer member (signed or unsigned) as a 64-bit number; false when
  // absent, not an integer or beyond 64 bits.
  static bool GetInteger(const nlohmann::json& object, const char* key, int64_t& out);
};

} // namespace odl::hwlink
