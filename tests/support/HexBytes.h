/*
 * Hex reads whitespace-separated words as base-16 bytes, and ToHex writes bytes back as uppercase
 * two-digit pairs joined by single spaces, so a test can compare sent messages as text.
 */
#pragma once
// "F0 41 36" -> {0xF0, 0x41, 0x36}: test messages written as the device's
// documentation prints them.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace odl::test
{

inline std::vector<uint8_t> Hex(const std::string& text)
{
  std::vector<uint8_t> out;
  std::istringstream in(text);
  std::string word;
  while (in >> word)
    out.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
  return out;
}

inline std::string ToHex(const uint8_t* data, int size)
{
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (int k = 0; k < size; ++k)
  {
    if (k)
      s += ' ';
    // High nibble first: 0xF0 gives 'F' then '0'.
    s += digits[data[k] >> 4];
    s += digits[data[k] & 15];
  }
  return s;
}

inline std::string ToHex(const std::vector<uint8_t>& v)
{
  return ToHex(v.data(), static_cast<int>(v.size()));
}

} // namespace odl::test
