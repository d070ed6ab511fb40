/*
 * Encodes RGBA rows as PNG in memory with stb_image_write, then writes the bytes to a file. Encode
 * checks the geometry before calling stb, and Write reports a failed encode as an error string.
 */
#include "standalone/PngFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "core/FileAccess.h"

namespace odl::app
{

bool PngFile::Encode(const uint8_t* rgba, int width, int height, int stride, std::vector<uint8_t>& out)
{
  out.clear();
  // Each row needs at least four bytes per pixel: a picture 100 pixels wide needs a stride of 400
  // or more.
  if (!rgba || width <= 0 || height <= 0 || stride < width * 4)
    return false;
  int len = 0;
  unsigned char* png = stbi_write_png_to_mem(rgba, stride, width, height, 4, &len);
  if (!png || len <= 0)
  {
    std::free(png);
    return false;
  }
  // stb allocates the PNG with malloc, so it is copied into `out` and then freed.
  out.assign(png, png + len);
  std::free(png);
  return true;
}

bool PngFile::Write(const std::string& path, const uint8_t* rgba, int width, int height, int stride, std::string& error)
{
  std::vector<uint8_t> bytes;
  if (!Encode(rgba, width, height, stride, bytes))
  {
    error = "no picture to encode";
    return false;
  }
  // A screenshot for the user, never read back by the program.
  return WriteBytesToFile(path, bytes.data(), bytes.size(), error, kNoReadBackLimit);
}

} // namespace odl::app
