#pragma once
// PngFile: RGBA pixels encoded as PNG (stb_image_write, in memory) and
// written through a temporary file renamed over the target.

#include <cstdint>
#include <string>
#include <vector>

namespace odl::app
{

class PngFile
{
public:
  // 8-bit RGBA rows of `stride` bytes. False for an empty or bad image.
  static bool Encode(const uint8_t* rgba, int width, int height, int stride, std::vector<uint8_t>& out);
  static bool Write(const std::string& path, const uint8_t* rgba, int width, int height, int stride,
                    std::string& error);
};

} // namespace odl::app
