#pragma once
// PipeFrameReader: the commands that travel from the plug-in to its editor
// helper (or to a test's page driver). Scripts contain line breaks, so every
// command is framed by its length:
//   "<name> <id> <length>\n" followed by exactly <length> bytes of payload.
// The names are "file" (load the page file at the path in the payload),
// "html" (show an HTML text of ours that is not the page: no bridge),
// "page" (show the page from its text, with the bridge), "eval" (run the script; a non-zero id asks for
// its result), "size" ("<width> <height>" in pixels), "ping" (answered at
// once) and "quit". Numbers are
// decimal ASCII. The other direction is one JSON object per line
// (PipeLineReader).
//
// The reader takes bytes as they arrive and hands out whole commands. A
// malformed header or an oversized frame puts it into a failed state for good:
// the stream can no longer be trusted to be in step.

#include <cstddef>
#include <cstdint>
#include <string>

namespace iplug
{

class PipeFrameReader
{
public:
  static constexpr size_t kMaxHeaderBytes = 96;
  static constexpr size_t kMaxPayloadBytes = 64u << 20;

  struct Frame
  {
    std::string name;
    uint64_t id = 0;
    std::string payload;
  };

  static std::string Encode(const std::string& name, uint64_t id, const std::string& payload);

  void Feed(const char* data, size_t size);
  // The next whole frame; false when none is complete yet (or after a failure).
  bool Next(Frame& out);
  bool Failed() const { return mFailed; }

private:
  bool ParseHeader(const std::string& header);

  std::string mBuffer;
  size_t mPos = 0;
  bool mHaveHeader = false;
  bool mFailed = false;
  Frame mPending;
  size_t mPendingLength = 0;
};

} // namespace iplug
