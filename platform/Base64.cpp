/*
 * Encodes three bytes into four alphabet characters with padding for a tail, and decodes by
 * shifting six bits per character into an accumulator, emitting a byte whenever eight are
 * available.
 */
#include "platform/Base64.h"

#include <array>

namespace iplug
{

namespace
{
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

const std::array<int8_t, 256>& DecodeTable()
{
  // Built once, on first use; bytes outside the alphabet stay -1, which Base64Decode treats as an
  // error.
  static const std::array<int8_t, 256> table = []
  {
    std::array<int8_t, 256> t{};
    t.fill(-1);
    for (int i = 0; i < 64; ++i)
      t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    return t;
  }();
  return table;
}
} // namespace

std::string Base64Encode(const void* data, size_t size)
{
  std::string out;
  const auto* p = static_cast<const uint8_t*>(data);
  if (!p || size == 0)
    return out;
  // Exact size: 4 bytes give 4 x 2 = 8 characters.
  out.reserve(4 * ((size + 2) / 3));
  size_t i = 0;
  for (; i + 3 <= size; i += 3)
  {
    const uint8_t b0 = p[i], b1 = p[i + 1], b2 = p[i + 2];
    out += kAlphabet[b0 >> 2];
    out += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    out += kAlphabet[((b1 & 15) << 2) | (b2 >> 6)];
    out += kAlphabet[b2 & 63];
  }
  const size_t rest = size - i;
  // One leftover byte yields two characters and two pads, two bytes yield three and one pad.
  if (rest == 1)
  {
    const uint8_t b0 = p[i];
    out += kAlphabet[b0 >> 2];
    out += kAlphabet[(b0 & 3) << 4];
    out += "==";
  }
  else if (rest == 2)
  {
    const uint8_t b0 = p[i], b1 = p[i + 1];
    out += kAlphabet[b0 >> 2];
    out += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    out += kAlphabet[(b1 & 15) << 2];
    out += '=';
  }
  return out;
}

bool Base64Decode(const std::string& text, std::vector<uint8_t>& out)
{
  out.clear();
  out.reserve((text.size() / 4) * 3);
  const auto& table = DecodeTable();
  uint32_t acc = 0;
  int bits = 0;
  for (const char ch : text)
  {
    if (ch == '=' || ch == '\n' || ch == '\r' || ch == ' ')
      continue;
    const int8_t v = table[static_cast<uint8_t>(ch)];
    if (v < 0)
      return false;
    // At most 13 bits are pending after a character, so keeping 24 is enough and stops the shift
    // from overflowing.
    acc = ((acc << 6) | static_cast<uint32_t>(v)) & 0xFFFFFFu;
    bits += 6;
    if (bits >= 8)
    {
      bits -= 8;
      out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
    }
  }
  return true;
}

} // namespace iplug
