#pragma once
// Getters that read JSON from the page or from files without ever throwing,
// the one parser for JSON from outside, and the Base64 that carries binary
// data inside JSON messages.

#include <string>

#include <nlohmann/json.hpp>

#include "platform/Base64.h"
#include "platform/JsonParse.h"

namespace odl
{

// The member when value is an object whose member is an object; otherwise an
// empty object. A reference, never a copy (a copy walks the whole value): it
// lives as long as `value` does, the empty object for ever.
const nlohmann::json& JsonGetObject(const nlohmann::json& value, const char* name);
// A copy of the member's text when value is an object whose member is a
// string; otherwise the default.
std::string JsonGetString(const nlohmann::json& value, const char* name, const std::string& fallback);

using iplug::Base64Decode;
using iplug::Base64Encode;
using iplug::JsonParseOutcome;
using iplug::kMaxJsonDepth;
using iplug::ParseJson;

} // namespace odl
