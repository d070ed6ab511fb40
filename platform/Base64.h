#pragma once
// Base64 with the standard alphabet and "=" padding, no line breaks. The
// decoder is lenient about layout and strict about the alphabet: "=", CR, LF
// and space are skipped wherever they stand, any other byte outside the
// alphabet stops decoding with false (the bytes decoded so far stay in the
// output), and trailing bits that do not make a byte are dropped.

#include <cstdint>
#include <string>
#include <vector>

namespace iplug
{

std::string Base64Encode(const void* data, size_t size);
bool Base64Decode(const std::string& text, std::vector<uint8_t>& out);

} // namespace iplug
