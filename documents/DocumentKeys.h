#pragma once
// The key tables of patch documents: which document key holds which
// parameter. The patch table's order is also the order in which a loaded
// patch is applied.

#include <cstddef>

namespace odl
{

struct ParamKeyRow
{
  int index;       // parameter index (before any offset)
  const char* key; // document key
};

// 78 rows: 33 patch and performance settings, then 9 per effect slot.
extern const ParamKeyRow kPatchParamKeyTable[];
constexpr int kPatchParamKeyCount = 78;
// Rows 0..32: what a patch load sets while "FX Chain Lock" is on.
constexpr int kPatchSettingsKeyCount = 33;
// 49 rows naming the Upper tone parameters 17..65 ("toneA"); the Lower tone
// adds 49 ("toneB").
extern const ParamKeyRow kToneParamKeyTable[];
constexpr int kToneParamKeyCount = 49;
constexpr int kLowerToneKeyOffset = 49;
// "lfo1.sync" 181 and "lfo1.syncDiv" 182; the Lower tone adds 2.
extern const ParamKeyRow kToneSyncKeyTable[];
constexpr int kToneSyncKeyCount = 2;
constexpr int kLowerToneSyncKeyOffset = 2;
// The four LFO-2 sync rows of the patch table (185..188).
extern const ParamKeyRow kPatchSyncKeyTable[];
constexpr int kPatchSyncKeyCount = 4;

} // namespace odl
