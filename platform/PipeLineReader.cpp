/*
 * Splits incoming bytes into lines for Next; Feed compacts the buffer once half of it has been
 * consumed.
 */
#include "platform/PipeLineReader.h"

namespace iplug
{

void PipeLineReader::Feed(const char* data, size_t size)
{
  if (!data || size == 0)
    return;
  if (mPos > 0 && mPos * 2 >= mBuffer.size())
  {
    mBuffer.erase(0, mPos);
    mPos = 0;
  }
  mBuffer.append(data, size);
}

bool PipeLineReader::Next(std::string& line)
{
  for (;;)
  {
    const size_t nl = mBuffer.find('\n', mPos);
    if (nl == std::string::npos)
    {
      if (mBuffer.size() - mPos > kMaxLineBytes)
      {
        // Too long: forget it and skip the rest of it as it arrives.
        mBuffer.clear();
        mPos = 0;
        mSkipping = true;
      }
      return false;
    }
    const size_t start = mPos;
    mPos = nl + 1;
    // The tail of a line dropped as too long is skipped here, so the following line starts clean.
    if (mSkipping || nl - start > kMaxLineBytes)
    {
      mSkipping = false;
      continue;
    }
    line.assign(mBuffer, start, nl - start);
    // A carriage return before the line feed is removed, and empty lines are passed over.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (mPos == mBuffer.size())
    {
      mBuffer.clear();
      mPos = 0;
    }
    if (line.empty())
      continue;
    return true;
  }
}

} // namespace iplug
