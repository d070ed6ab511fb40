#pragma once
// Text between the SDK's UTF-16 strings and the tests' own.

#include <string>

#include "pluginterfaces/base/ftypes.h"
#include "pluginterfaces/vst/vsttypes.h"

namespace odl::test
{

// UTF-16 text of the SDK as UTF-8 (ASCII is enough for the tests).
std::string Ascii(const Steinberg::char16* text);
void ToString128(const std::string& text, Steinberg::Vst::String128 out);

} // namespace odl::test
