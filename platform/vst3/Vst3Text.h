#pragma once
// Text between the plug-in's UTF-8 strings and the SDK's UTF-16 strings. The
// SDK's own string class converts case with assert(false) on Linux, so the
// wrapper never hands text to it.

#include <string>

#include "pluginterfaces/vst/vsttypes.h"

namespace iplug
{

// Writes UTF-8 text into a String128 (always terminated, cut at 127 units).
// Invalid bytes become U+FFFD.
void Utf8ToString128(const std::string& text, Steinberg::Vst::String128 out);
// Copies UTF-8 text into a fixed char8 field of the SDK (always terminated).
void Utf8ToChar8(const std::string& text, Steinberg::char8* out, int capacity);
// Reads a zero-terminated UTF-16 text (at most maxUnits units) as UTF-8.
// Unpaired surrogates become U+FFFD.
std::string Char16ToUtf8(const Steinberg::char16* text, int maxUnits = 4096);

} // namespace iplug
