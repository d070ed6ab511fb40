#pragma once
// PipeLineReader: what travels from the editor helper to the plug-in, one
// JSON object per line (the page's messages are posted objects serialised by
// the browser, which never contain a raw line break). A line longer than the
// limit is skipped up to its end; the lines after it are read normally.

#include <cstddef>
#include <string>

namespace iplug
{

class PipeLineReader
{
public:
  static constexpr size_t kMaxLineBytes = 16u << 20;

  void Feed(const char* data, size_t size);
  // The next whole line without its line feed; false when none is complete.
  bool Next(std::string& line);

private:
  std::string mBuffer;
  size_t mPos = 0;
  bool mSkipping = false;
};

} // namespace iplug
