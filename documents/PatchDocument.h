#pragma once
// Patch documents: one whole sound (patch settings of both layers, the five
// effect slots, the two tones) as normalized parameter values in JSON.
//
//   {"createdWith": {"name": "Ondrel", "version": ...}, "format": "com.ondrel.patch",
//    "formatVersion": 1, "kind": "patch",
//    "patch": {"params": {...78 keys}, "toneA": {"modelRevision": "rev4", "params": {...51 keys}},
//              "toneB": {...}}}
//
// Master, oversampling, polyphony, the effect lock, the bypass switches and
// the controller map are never stored. UI thread (the values are read from
// the parameters, which any thread may read).

#include <cstddef>

#include <nlohmann/json.hpp>

#include "documents/DocumentKeys.h"

namespace iplug
{
class IPluginBase;
}

namespace odl
{

inline constexpr const char* kPatchFormat = "com.ondrel.patch";
inline constexpr const char* kPatchKind = "patch";
inline constexpr const char* kToneModelRevision = "rev4";
// The largest patch document file read. A written document is 5 to 7 KB;
// anything far beyond is not a patch, and a huge file (a sparse terabyte in
// the library) must cost neither memory nor time at each listing.
inline constexpr size_t kMaxPatchDocumentBytes = size_t{1} << 20;

// {key: normalized value 0..1} for each row, reading parameter offset + index.
nlohmann::json CollectParamValues(const iplug::IPluginBase& plug, const ParamKeyRow* rows, int count, int offset);
// The tone part of the Upper (offset 0) or Lower (offset 49) tone.
nlohmann::json BuildToneObject(const iplug::IPluginBase& plug, int toneOffset);
// The document of the current sound.
nlohmann::json BuildPatchDocument(const iplug::IPluginBase& plug);
// The readers' check: an object whose "format" is "com.ondrel.patch" and
// whose "kind" is "patch" (both strings).
bool IsPatchDocument(const nlohmann::json& document);
// The text a document file holds: indented by two spaces, one final line feed.
std::string PatchDocumentText(const nlohmann::json& document);

} // namespace odl
