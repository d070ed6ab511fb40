/*
 * Turns the current parameter values into a patch document: CollectParamValues reads each keyed
 * parameter at index plus offset, BuildToneObject merges the tone and sync keys of one tone, and
 * BuildPatchDocument nests the patch keys and both tones under a versioned header that
 * IsPatchDocument checks on reading.
 */
#include "documents/PatchDocument.h"

#include <algorithm>
#include <cmath>

#include "platform/IPlugAPIBase.h"

namespace odl
{

nlohmann::json CollectParamValues(const iplug::IPluginBase& plug, const ParamKeyRow* rows, int count, int offset)
{
  nlohmann::json values = nlohmann::json::object();
  for (int r = 0; r < count; ++r)
  {
    const iplug::IParam* p = plug.GetParam(rows[r].index + offset);
    double v = p ? p->GetNormalized() : 0.0;
    // A missing parameter, NaN or infinity becomes 0.0, and values outside 0..1 are clamped, so
    // 1.2 is stored as 1.0.
    v = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
    values[rows[r].key] = v;
  }
  return values;
}

nlohmann::json BuildToneObject(const iplug::IPluginBase& plug, int toneOffset)
{
  nlohmann::json params = CollectParamValues(plug, kToneParamKeyTable, kToneParamKeyCount, toneOffset);
  // The Upper tone reads its sync keys at offset 0 and the Lower one at kLowerToneSyncKeyOffset,
  // not at the tone offset.
  const int syncOffset = toneOffset == 0 ? 0 : kLowerToneSyncKeyOffset;
  params.update(CollectParamValues(plug, kToneSyncKeyTable, kToneSyncKeyCount, syncOffset));
  return {{"modelRevision", kToneModelRevision}, {"params", std::move(params)}};
}

nlohmann::json BuildPatchDocument(const iplug::IPluginBase& plug)
{
  nlohmann::json patch = nlohmann::json::object();
  patch["params"] = CollectParamValues(plug, kPatchParamKeyTable, kPatchParamKeyCount, 0);
  patch["toneA"] = BuildToneObject(plug, 0);
  patch["toneB"] = BuildToneObject(plug, kLowerToneKeyOffset);
  return {{"format", kPatchFormat},
          {"formatVersion", 1},
          {"kind", kPatchKind},
          {"createdWith", {{"name", "Ondrel"}, {"version", plug.GetPluginVersionStr()}}},
          {"patch", std::move(patch)}};
}

bool IsPatchDocument(const nlohmann::json& document)
{
  if (!document.is_object())
    return false;
  const auto format = document.find("format");
  const auto kind = document.find("kind");
  return format != document.end() && format->is_string() && format->get_ref<const std::string&>() == kPatchFormat &&
         kind != document.end() && kind->is_string() && kind->get_ref<const std::string&>() == kPatchKind;
}

std::string PatchDocumentText(const nlohmann::json& document)
{
  // Invalid UTF-8 in a string is replaced instead of throwing, so building the text never fails on
  // it.
  std::string text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  text += '\n';
  return text;
}

} // namespace odl
