/*
 * Adds and removes per-parameter marks, keeping mCount equal to the number of indices not at
 * kNone, which OfferInTurn relies on.
 */
#include "hwlink/Mks80PendingIprs.h"

namespace odl::hwlink
{

Mks80PendingIprs::Mks80PendingIprs(int size)
    : mMarks(static_cast<size_t>(size > 0 ? size : 0), Mark::kNone)
{
}

void Mks80PendingIprs::Add(int index, Mark mark)
{
  if (!Contains(index) || mark == Mark::kNone)
    return;
  Mark& held = mMarks[static_cast<size_t>(index)];
  if (held == Mark::kNone)
    ++mCount;
  // Relies on the enum order kNone < kIfChanged < kAlways.
  if (mark > held)
    held = mark;
}

void Mks80PendingIprs::Remove(int index)
{
  if (!Contains(index) || mMarks[static_cast<size_t>(index)] == Mark::kNone)
    return;
  mMarks[static_cast<size_t>(index)] = Mark::kNone;
  --mCount;
}

} // namespace odl::hwlink
