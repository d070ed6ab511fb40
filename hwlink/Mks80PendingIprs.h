#pragma once
// Mks80PendingIprs: the parameters whose IPR message the MKS-80 has yet to
// get. One mark per parameter, so it never grows and never holds a stale
// value: a parameter edited again before its IPR leaves is sent once, with
// the value it has when the message is built. This is what waits while the
// device's line is busy, instead of a backlog of messages.
//
// A mark says whether the message goes in any case (an edit made in the
// program) or only when it differs from what the device holds (an edit the
// host handed over, which may be the host handing back a value). Marks are
// offered in turn from where the last round stopped, so parameters edited
// without pause cannot keep the others waiting: a mark waits for at most one
// message of every other marked parameter.
//
// Threads: the owner's only (in the plug-in object, the link thread).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace odl::hwlink
{

class Mks80PendingIprs
{
public:
  enum class Mark : uint8_t
  {
    kNone,
    kIfChanged, // only when it differs from what the device holds
    kAlways
  };

  explicit Mks80PendingIprs(int size);

  int Size() const { return static_cast<int>(mMarks.size()); }
  int Count() const { return mCount; }
  Mark MarkOf(int index) const { return Contains(index) ? mMarks[static_cast<size_t>(index)] : Mark::kNone; }
  // A stronger mark replaces a weaker one, never the reverse; indices outside
  // 0..Size()-1 are ignored.
  void Add(int index, Mark mark);
  void Remove(int index);

  // Offers every marked index at most once, in turn from where the last round
  // stopped. offer(index, mark) returns true when it took the index (the mark
  // is removed), false to keep the mark and end the round: the next round
  // starts with that index. offer must not add or remove marks.
  template <class Offer> void OfferInTurn(Offer&& offer)
  {
    const int size = Size();
    const int start = mNext;
    for (int k = 0; k < size && mCount > 0; ++k)
    {
      const int index = (start + k) % size;
      const Mark mark = mMarks[static_cast<size_t>(index)];
      if (mark == Mark::kNone)
        continue;
      if (!offer(index, mark))
      {
        mNext = index;
        return;
      }
      mMarks[static_cast<size_t>(index)] = Mark::kNone;
      --mCount;
      mNext = (index + 1) % size;
    }
  }

private:
  bool Contains(int index) const { return index >= 0 && index < Size(); }

  std::vector<Mark> mMarks;
  int mCount = 0;
  int mNext = 0;
};

} // namespace odl::hwlink
