/*
 * Builds and parses length-framed commands: Feed appends bytes, and Next first reads a header line
 * into a pending frame, then waits until its payload is fully buffered. A bad header, a header
 * longer than kMaxHeaderBytes, or a length over kMaxPayloadBytes sets a failed state that ignores
 * all later input.
 */
#include "platform/PipeFrameReader.h"

#include <charconv>

namespace iplug
{

namespace
{
bool IsName(const std::string& s)
{
  if (s.empty() || s.size() > 16)
    return false;
  for (const char c : s)
    if (!((c >= 'a' && c <= 'z') || c == '-'))
      return false;
  return true;
}

// At most 20 digits, all consumed; from_chars rejects a sign or space and reports values beyond
// the uint64_t range.
bool ParseNumber(const std::string& s, uint64_t& out)
{
  if (s.empty() || s.size() > 20)
    return false;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), out);
  return res.ec == std::errc() && res.ptr == s.data() + s.size();
}
} // namespace

std::string PipeFrameReader::Encode(const std::string& name, uint64_t id, const std::string& payload)
{
  std::string out = name + ' ' + std::to_string(id) + ' ' + std::to_string(payload.size()) + '\n';
  out += payload;
  return out;
}

void PipeFrameReader::Feed(const char* data, size_t size)
{
  if (mFailed || !data || size == 0)
    return;
  // Drop what was consumed before growing.
  if (mPos > 0 && mPos * 2 >= mBuffer.size())
  {
    mBuffer.erase(0, mPos);
    mPos = 0;
  }
  mBuffer.append(data, size);
}

bool PipeFrameReader::ParseHeader(const std::string& header)
{
  const size_t a = header.find(' ');
  const size_t b = a == std::string::npos ? std::string::npos : header.find(' ', a + 1);
  if (b == std::string::npos)
    return false;
  uint64_t length = 0;
  mPending = Frame{};
  mPending.name = header.substr(0, a);
  if (!IsName(mPending.name) || !ParseNumber(header.substr(a + 1, b - a - 1), mPending.id) ||
      !ParseNumber(header.substr(b + 1), length) || length > kMaxPayloadBytes)
    return false;
  mPendingLength = static_cast<size_t>(length);
  return true;
}

bool PipeFrameReader::Next(Frame& out)
{
  if (mFailed)
    return false;
  if (!mHaveHeader)
  {
    const size_t nl = mBuffer.find('\n', mPos);
    if (nl == std::string::npos)
    {
      // A header with no line feed yet fails once more than kMaxHeaderBytes are waiting, so a
      // stream lacking line feeds cannot grow the buffer without bound.
      if (mBuffer.size() - mPos > kMaxHeaderBytes)
        mFailed = true;
      return false;
    }
    if (nl - mPos > kMaxHeaderBytes || !ParseHeader(mBuffer.substr(mPos, nl - mPos)))
    {
      mFailed = true;
      return false;
    }
    mPos = nl + 1;
    mHaveHeader = true;
  }
  // For example, after the header "size 0 7" the frame waits until seven bytes such as "800 600"
  // are buffered; then mPos passes them and the emptied buffer is cleared.
  if (mBuffer.size() - mPos < mPendingLength)
    return false;
  mPending.payload.assign(mBuffer, mPos, mPendingLength);
  mPos += mPendingLength;
  mHaveHeader = false;
  out = std::move(mPending);
  mPending = Frame{};
  if (mPos == mBuffer.size())
  {
    mBuffer.clear();
    mPos = 0;
  }
  return true;
}

} // namespace iplug
