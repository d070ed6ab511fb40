/*
 * Converts between the SDK's UTF-16 text and std::string one code unit at a time: non-ASCII units
 * become '?', reading stops at 4096 units, and writing keeps at most 127 characters plus the
 * terminator.
 */
#include "support/vst3/Vst3HostText.h"

#include <algorithm>

namespace odl::test
{

using namespace Steinberg;
using namespace Steinberg::Vst;

std::string Ascii(const char16* text)
{
  std::string out;
  for (int i = 0; text && text[i] != 0 && i < 4096; ++i)
    out.push_back(text[i] < 128 ? static_cast<char>(text[i]) : '?');
  return out;
}

void ToString128(const std::string& text, String128 out)
{
  size_t n = std::min<size_t>(text.size(), 127);
  for (size_t i = 0; i < n; ++i)
    out[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
  out[n] = 0;
}

} // namespace odl::test
