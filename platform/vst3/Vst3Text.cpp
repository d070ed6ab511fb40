/*
 * Converts text between UTF-8 strings and the host's fixed UTF-16 and byte buffers. Invalid UTF-8
 * and lone surrogates become U+FFFD, and output that does not fit is cut before a code point
 * rather than inside one.
 */
#include "platform/vst3/Vst3Text.h"

#include <cstring>

namespace iplug
{

namespace
{
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point starting at text[i]; advances i past it.
char32_t DecodeUtf8(const std::string& text, size_t& i)
{
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80)
  {
    ++i;
    return b0;
  }
  int extra = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  // The lead gives the length, payload bits and least value for that length; E2 82 AC builds 0x2,
  // 0x82, then 0x20AC.
  if ((b0 & 0xE0) == 0xC0)
  {
    extra = 1;
    cp = b0 & 0x1F;
    minimum = 0x80;
  }
  else if ((b0 & 0xF0) == 0xE0)
  {
    extra = 2;
    cp = b0 & 0x0F;
    minimum = 0x800;
  }
  else if ((b0 & 0xF8) == 0xF0)
  {
    extra = 3;
    cp = b0 & 0x07;
    minimum = 0x10000;
  }
  else
  {
    // Reached by a continuation byte or a lead of 0xF8 or above; one byte is skipped.
    ++i;
    return kReplacement;
  }
  // The whole sequence must lie inside the text; a truncated one costs one byte.
  if (i + static_cast<size_t>(extra) >= text.size())
  {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k <= extra; ++k)
  {
    const unsigned char b = byte(i + static_cast<size_t>(k));
    if ((b & 0xC0) != 0x80)
    {
      // Only the lead is skipped, so the byte that broke the sequence is decoded afresh.
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += static_cast<size_t>(extra) + 1;
  // Overlong forms such as C0 80, values past 0x10FFFF and surrogates are replaced, with the whole
  // sequence consumed.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return kReplacement;
  return cp;
}

void AppendUtf8(char32_t cp, std::string& out)
{
  if (cp < 0x80)
    out.push_back(static_cast<char>(cp));
  else if (cp < 0x800)
  {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  else if (cp < 0x10000)
  {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  else
  {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}
} // namespace

void Utf8ToString128(const std::string& text, Steinberg::Vst::String128 out)
{
  constexpr size_t kCapacity = 128;
  size_t n = 0;
  size_t i = 0;
  while (i < text.size())
  {
    const char32_t cp = DecodeUtf8(text, i);
    if (cp >= 0x10000)
    {
      // 128 units include the terminator, and a pair is never split: U+10000 gives v = 0, so D800
      // then DC00.
      if (n + 2 >= kCapacity)
        break;
      const char32_t v = cp - 0x10000;
      out[n++] = static_cast<Steinberg::char16>(0xD800 + (v >> 10));
      out[n++] = static_cast<Steinberg::char16>(0xDC00 + (v & 0x3FF));
    }
    else
    {
      if (n + 1 >= kCapacity)
        break;
      out[n++] = static_cast<Steinberg::char16>(cp);
    }
  }
  out[n] = 0;
}

void Utf8ToChar8(const std::string& text, Steinberg::char8* out, int capacity)
{
  if (!out || capacity <= 0)
    return;
  size_t n = text.size();
  if (n > static_cast<size_t>(capacity - 1))
  {
    // With capacity 4, the bytes a b C3 A9 x cut at 3, find A9 a continuation byte, and keep ab.
    n = static_cast<size_t>(capacity - 1);
    // Do not cut a multi-byte sequence in half.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
      --n;
  }
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

std::string Char16ToUtf8(const Steinberg::char16* text, int maxUnits)
{
  std::string out;
  if (!text)
    return out;
  for (int i = 0; i < maxUnits && text[i] != 0; ++i)
  {
    // Through char16_t, so the unit's value is unsigned whatever char16 is.
    const char32_t u = static_cast<char16_t>(text[i]);
    if (u >= 0xD800 && u <= 0xDBFF)
    {
      // A high surrogate in the last allowed unit has no partner and is replaced.
      const char32_t lo = (i + 1 < maxUnits) ? static_cast<char16_t>(text[i + 1]) : 0;
      if (lo >= 0xDC00 && lo <= 0xDFFF)
      {
        AppendUtf8(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00), out);
        ++i;
      }
      else
        AppendUtf8(kReplacement, out);
    }
    else if (u >= 0xDC00 && u <= 0xDFFF)
      AppendUtf8(kReplacement, out);
    else
      AppendUtf8(u, out);
  }
  return out;
}

} // namespace iplug
