#pragma once
// IMidiQueue: MIDI messages of one block kept sorted by sample offset (equal
// offsets stay in arrival order). Used only on the audio thread. When full it
// first compacts away consumed entries, then grows by 512 entries: the only
// allocation the audio thread is allowed to make.

#include <cstddef>
#include <vector>

#include "platform/IPlugMidi.h"

namespace iplug
{

class IMidiQueue
{
public:
  static constexpr int kGrowBy = 512;

  explicit IMidiQueue(int size = kGrowBy) { Resize(size); }

  void Resize(int size);
  void Add(const IMidiMsg& msg);
  // Takes the front message away.
  void Remove()
  {
    if (mFront < mBack)
      ++mFront;
  }
  bool Empty() const { return mFront == mBack; }
  int ToDo() const { return mBack - mFront; }
  int GetSize() const { return static_cast<int>(mBuf.size()); }
  const IMidiMsg& Peek() const { return mBuf[static_cast<std::size_t>(mFront)]; }
  // After a block of nFrames: consumed entries are dropped and the remaining
  // offsets move back by the block length.
  void Flush(int nFrames);
  void Clear() { mFront = mBack = 0; }

private:
  void Compact();

  std::vector<IMidiMsg> mBuf;
  int mFront = 0;
  int mBack = 0;
};

} // namespace iplug
