/*
 * Writes the values of a parsed patch document onto the instrument's parameters through
 * DocumentHost. Key tables map document keys to parameter indices. ApplyParamKeys takes the values
 * the document has, ApplyMissingKeysDefaults gives the rows it lacks their defaults, and every
 * index set is recorded into values. The two load functions do their work between
 * BeginDocumentLoad and EndDocumentLoad under echo suppression, then send the sound to the MKS-80
 * once that scope has closed.
 */
#include "documents/DocumentApplier.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/DocumentHost.h"
#include "core/JsonAccess.h"
#include "core/ParamIndex.h"
#include "platform/IPlugAPIBase.h"

namespace odl
{

namespace
{
constexpr double kPatchFadeSeconds = 0.04;
constexpr double kToneFadeSeconds = 0.02;

// The member as a finite number, or false.
bool FiniteMember(const nlohmann::json& params, const char* key, double& out)
{
  if (!params.is_object())
    return false;
  const auto it = params.find(key);
  if (it == params.end() || !it->is_number())
    return false;
  const double v = it->get<double>();
  if (!std::isfinite(v))
    return false;
  out = v;
  return true;
}

void Record(nlohmann::json& values, int index, double value)
{
  // Keys are decimal indices, so index 66 writes "66"; setting the same index again overwrites the
  // earlier value.
  values[std::to_string(index)] = value;
}

// Marks the span in which values are applied: no IPR echo leaves meanwhile.
class EchoSuppressed
{
public:
  // Switches suppression on and keeps the old state, which the destructor puts back, so a nested
  // guard leaves the outer one in force.
  explicit EchoSuppressed(DocumentHost& plug)
      : mPlug(plug)
      , mSaved(plug.ExchangeMks80EchoSuppression(1))
  {
  }
  ~EchoSuppressed() { mPlug.ExchangeMks80EchoSuppression(mSaved); }
  EchoSuppressed(const EchoSuppressed&) = delete;
  EchoSuppressed& operator=(const EchoSuppressed&) = delete;

private:
  DocumentHost& mPlug;
  uint8_t mSaved;
};
} // namespace

int ApplyParamKeys(DocumentHost& plug, const nlohmann::json& params, const ParamKeyRow* rows, int count, int offset,
                   nlohmann::json& values)
{
  if (!params.is_object())
    return 0;
  int set = 0;
  for (int r = 0; r < count; ++r)
  {
    double v = 0.0;
    if (!FiniteMember(params, rows[r].key, v))
      continue;
    // Out-of-range numbers are pulled in: 1.3 becomes 1 and -0.2 becomes 0.
    v = std::clamp(v, 0.0, 1.0);
    const int index = rows[r].index + offset;
    plug.SetParamFromDocument(index, v);
    Record(values, index, v);
    ++set;
  }
  return set;
}

int ApplyMissingKeysDefaults(DocumentHost& plug, const nlohmann::json& params, const ParamKeyRow* rows, int count,
                             int offset, nlohmann::json& values)
{
  int set = 0;
  for (int r = 0; r < count; ++r)
  {
    double unused = 0.0;
    if (FiniteMember(params, rows[r].key, unused))
      continue;
    const int index = rows[r].index + offset;
    const iplug::IParam* p = plug.DocumentParams().GetParam(index);
    if (!p)
      continue;
    // Uses what GetDefault(true) returns, replacing a non-finite result with 0. Rows with no
    // parameter at the index are skipped.
    double v = p->GetDefault(true);
    v = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
    plug.SetParamFromDocument(index, v);
    Record(values, index, v);
    ++set;
  }
  return set;
}

int ApplyToneJson(DocumentHost& plug, const nlohmann::json& toneParams, int toneOffset, nlohmann::json& values)
{
  // Tone rows shift by 49 for the Lower tone but sync rows by 2, so the Lower sync keys land at
  // 183 and 184.
  const int syncOffset = toneOffset == 0 ? 0 : kLowerToneSyncKeyOffset;
  int set = ApplyParamKeys(plug, toneParams, kToneParamKeyTable, kToneParamKeyCount, toneOffset, values);
  set += ApplyParamKeys(plug, toneParams, kToneSyncKeyTable, kToneSyncKeyCount, syncOffset, values);
  // Runs over the same rows as the previous call, so each sync row gets either the document's
  // value or its default, never both. A non-object tone gets both defaults.
  set += ApplyMissingKeysDefaults(plug, toneParams, kToneSyncKeyTable, kToneSyncKeyCount, syncOffset, values);
  return set;
}

void FillLowerPerformanceFromUpper(DocumentHost& plug, const nlohmann::json& patchParams, nlohmann::json& values)
{
  // A document that has the lower key, or has no params object, leaves the lower settings alone.
  if (!patchParams.is_object() || patchParams.contains("patch.lower.octaveShift"))
    return;
  for (int i = 0; i < kNumPatchParams; ++i)
  {
    const iplug::IParam* upper = plug.DocumentParams().GetParam(kUpperPatch + i);
    if (!upper)
      continue;
    // Reads the Upper values after the patch keys were applied, so the copy follows this document
    // rather than the previous sound.
    const double v = std::clamp(upper->GetNormalized(), 0.0, 1.0);
    plug.SetParamFromDocument(kLowerPatch + i, v);
    Record(values, kLowerPatch + i, v);
  }
}

void LoadPatchDocument(DocumentHost& plug, const nlohmann::json& document, nlohmann::json& values)
{
  const iplug::IParam* lockParam = plug.DocumentParams().GetParam(kFxChainLock);
  const double lockValue = lockParam ? lockParam->Value() : 0.0;
  // The lock is on when the parameter's plain value truncates to a nonzero integer; a missing
  // parameter or a non-finite value counts as off.
  const bool locked = std::isfinite(lockValue) && static_cast<int>(lockValue) != 0;
  const int rows = locked ? kPatchSettingsKeyCount : kPatchParamKeyCount;
  {
    EchoSuppressed quiet(plug);
    plug.BeginDocumentLoad(kPatchFadeSeconds, true, true, !locked);
    const nlohmann::json& patch = JsonGetObject(document, "patch");
    const nlohmann::json& params = JsonGetObject(patch, "params");
    ApplyParamKeys(plug, params, kPatchParamKeyTable, rows, 0, values);
    FillLowerPerformanceFromUpper(plug, params, values);
    // Only the sync rows that the document lacks change here.
    ApplyMissingKeysDefaults(plug, params, kPatchSyncKeyTable, kPatchSyncKeyCount, 0, values);
    ApplyToneJson(plug, JsonGetObject(JsonGetObject(patch, "toneA"), "params"), 0, values);
    ApplyToneJson(plug, JsonGetObject(JsonGetObject(patch, "toneB"), "params"), kLowerToneKeyOffset, values);
    plug.EndDocumentLoad();
  }
  SendSoundAfterLoad(plug);
}

void LoadToneDocument(DocumentHost& plug, const nlohmann::json& document, bool intoLower, bool fromLower,
                      nlohmann::json& values)
{
  {
    EchoSuppressed quiet(plug);
    // Only the target layer's flag is true, matching the single tone being loaded.
    plug.BeginDocumentLoad(kToneFadeSeconds, !intoLower, intoLower, false);
    const nlohmann::json& patch = JsonGetObject(document, "patch");
    // fromLower picks the source tone and intoLower the target offset, so "toneB" can load into
    // the Upper layer.
    const nlohmann::json& tone = JsonGetObject(patch, fromLower ? "toneB" : "toneA");
    ApplyToneJson(plug, JsonGetObject(tone, "params"), intoLower ? kLowerToneKeyOffset : 0, values);
    plug.EndDocumentLoad();
  }
  SendSoundAfterLoad(plug);
}

void SendSoundAfterLoad(DocumentHost& plug)
{
  // Program number and the four APR messages; the result is not looked at.
  plug.SendCurrentSoundToMks80();
}

} // namespace odl
