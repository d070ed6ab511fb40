/*
 * Stores one block's MIDI messages in mBuf between mFront and mBack, kept in offset order. Add
 * inserts by shifting later entries up, Remove advances mFront, and Compact slides the live range
 * down to index 0, so consumed slots are reused before the buffer grows.
 */
#include "platform/IPlugMidiQueue.h"

#include <algorithm>

namespace iplug
{

void IMidiQueue::Resize(int size)
{
  Compact();
  // Compacting first makes mBack the live count, so the new size never drops below it and no live
  // message is cut off.
  const size_t want = static_cast<size_t>(std::max(size, mBack));
  mBuf.resize(want);
}

void IMidiQueue::Compact()
{
  if (mFront > 0)
  {
    std::move(mBuf.begin() + mFront, mBuf.begin() + mBack, mBuf.begin());
    mBack -= mFront;
    mFront = 0;
  }
}

void IMidiQueue::Add(const IMidiMsg& msg)
{
  if (mBack >= static_cast<int>(mBuf.size()))
  {
    if (mFront > 0)
      Compact();
    else
      mBuf.resize(mBuf.size() + kGrowBy);
  }
  // Insert after the last entry whose offset is not greater, so equal offsets
  // keep their arrival order.
  int pos = mBack;
  while (pos > mFront && mBuf[static_cast<size_t>(pos - 1)].mOffset > msg.mOffset)
  {
    mBuf[static_cast<size_t>(pos)] = mBuf[static_cast<size_t>(pos - 1)];
    --pos;
  }
  mBuf[static_cast<size_t>(pos)] = msg;
  ++mBack;
}

void IMidiQueue::Flush(int nFrames)
{
  Compact();
  for (int i = 0; i < mBack; ++i)
    mBuf[static_cast<size_t>(i)].mOffset -= nFrames;
}

} // namespace iplug
