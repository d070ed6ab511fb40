#pragma once
// The mapping between the MKS-80's parameter numbers and the program's
// parameter indices. The row number is the device's parameter number.
//
// Tone rows (level 0x20) give the upper tone's index; group 2 (the lower
// tone) adds 49. Patch rows (level 0x30) give the upper index; group 2 uses
// the lower copies (+164) for indices 6..16 and the same index for the three
// shared rows. The program's own level 0x40 carries five global values.

#include <array>
#include <cstdint>

#include "hwlink/Mks80ValueCodec.h"

namespace odl::hwlink
{

struct Mks80ParamMapRow
{
  int32_t paramIdx = -1; // -1: no counterpart in the program
  Mks80Decode decode = nullptr;
  Mks80Encode encode = nullptr;
};

constexpr uint8_t kMks80LevelTone = 0x20;
constexpr uint8_t kMks80LevelPatch = 0x30;
constexpr uint8_t kMks80LevelExtra = 0x40;

constexpr int kMks80ToneParams = 48;
constexpr int kMks80PatchParams = 15;
constexpr int kMks80ExtraParams = 5;
// Offset from an upper tone index to the lower tone's.
constexpr int kMks80LowerToneOffset = 49;
// Offset from an upper patch index (6..16) to the lower copy's.
constexpr int kMks80LowerPatchOffset = 164;

extern const std::array<Mks80ParamMapRow, kMks80ToneParams> Mks80ToneParamTable;
extern const std::array<Mks80ParamMapRow, kMks80PatchParams> Mks80PatchParamTable;
extern const std::array<Mks80ParamMapRow, kMks80ExtraParams> Mks80ExtraParamTable;

// True when a patch row's index has a lower copy (6..16).
constexpr bool HasLowerPatchCopy(int32_t paramIdx)
{
  return paramIdx >= 6 && paramIdx <= 16;
}

} // namespace odl::hwlink
