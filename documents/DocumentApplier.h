#pragma once
// Applying patch documents to the running instrument (UI thread). Every value
// goes through DocumentHost::SetParamFromDocument: it lands on the parameter through
// its shape, the host is told, and the change travels to the audio thread by
// the usual hand-off; neither the page nor the MKS-80 hears of single values.
// A "values" record collects every parameter set: {"<index>": normalized value}.

#include <nlohmann/json.hpp>

#include "documents/DocumentKeys.h"

namespace odl
{

class DocumentHost;

// Sets each row whose key holds a finite number (clamped to 0..1); returns
// how many were set. Nothing when params is not an object.
int ApplyParamKeys(DocumentHost& plug, const nlohmann::json& params, const ParamKeyRow* rows, int count, int offset,
                   nlohmann::json& values);
// Sets each row whose key does not hold a finite number to its default.
int ApplyMissingKeysDefaults(DocumentHost& plug, const nlohmann::json& params, const ParamKeyRow* rows, int count,
                             int offset, nlohmann::json& values);
// The 49 tone keys and the two LFO sync keys (defaults when missing) of the
// Upper (offset 0) or Lower (offset 49) tone.
int ApplyToneJson(DocumentHost& plug, const nlohmann::json& toneParams, int toneOffset, nlohmann::json& values);
// A document without "patch.lower.octaveShift" gives the lower layer the
// upper layer's performance settings (170..180 from 6..16).
void FillLowerPerformanceFromUpper(DocumentHost& plug, const nlohmann::json& patchParams, nlohmann::json& values);

// The whole-patch load: fade over 40 ms, both layers released, the effects
// reset and all 78 patch keys applied (only the first 33 while "FX Chain
// Lock" is on), lower performance filled, sync defaults, both tones; then the
// sound goes to the MKS-80. The document must have passed IsPatchDocument.
void LoadPatchDocument(DocumentHost& plug, const nlohmann::json& document, nlohmann::json& values);
// One tone of the document ("toneB" when fromLower) into the Lower layer
// (intoLower) or the Upper layer; fade over 20 ms, only that layer released.
void LoadToneDocument(DocumentHost& plug, const nlohmann::json& document, bool intoLower, bool fromLower,
                      nlohmann::json& values);

// The whole current sound to a connected MKS-80 after a load.
void SendSoundAfterLoad(DocumentHost& plug);

} // namespace odl
