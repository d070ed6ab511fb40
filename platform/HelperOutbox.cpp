/*
 * Keeps the outbox's queues and byte count in step. Pushes charge commands and unkeyed scripts to
 * mOrderedBytes. Next moves the next entry into mInFlight and uncharges it: commands come before
 * scripts, and scripts go only while the page is ready. Flush then feeds mInFlight to the writer,
 * starting at mInFlightPos. Keyed scripts share the list with ordered ones, and mByKey points at
 * each of them so that a newer value can erase the old one directly.
 */
#include "platform/HelperOutbox.h"

namespace iplug
{

bool HelperOutbox::PushCommand(std::string frame)
{
  if (mOrderedBytes + frame.size() > kOrderedBudgetBytes)
    return false;
  mOrderedBytes += frame.size();
  mCommands.push_back(std::move(frame));
  return true;
}

bool HelperOutbox::PushScript(std::string frame, uint64_t key, uint64_t resultId)
{
  if (key != 0)
  {
    auto it = mByKey.find(key);
    if (it != mByKey.end())
    {
      mScripts.erase(it->second);
      mByKey.erase(it);
    }
    (void)resultId;
    // Keyed scripts skip both the budget and the page-ready check, and they never carry a result
    // id.
    mScripts.push_back(Script{std::move(frame), key, 0});
    // A list iterator stays valid while other scripts are erased, so the index needs no repair.
    mByKey.emplace(key, std::prev(mScripts.end()));
    return true;
  }
  if (!mPageReady || mOrderedBytes + frame.size() > kOrderedBudgetBytes)
    return false;
  mOrderedBytes += frame.size();
  mScripts.push_back(Script{std::move(frame), 0, resultId});
  return true;
}

void HelperOutbox::SetPageReady(bool ready, std::vector<uint64_t>* dropped)
{
  mPageReady = ready;
  if (ready)
    return;
  for (auto it = mScripts.begin(); it != mScripts.end();)
  {
    if (it->key != 0)
    {
      ++it;
      continue;
    }
    mOrderedBytes -= it->frame.size();
    if (dropped && it->resultId != 0)
      dropped->push_back(it->resultId);
    it = mScripts.erase(it);
  }
}

void HelperOutbox::DropScripts(std::vector<uint64_t>* dropped)
{
  for (const Script& s : mScripts)
  {
    // Keyed scripts were never charged to the budget.
    if (s.key == 0)
      mOrderedBytes -= s.frame.size();
    if (dropped && s.resultId != 0)
      dropped->push_back(s.resultId);
  }
  mScripts.clear();
  mByKey.clear();
}

void HelperOutbox::DropQueued(std::vector<uint64_t>* dropped)
{
  DropScripts(dropped);
  mCommands.clear();
  // The frame in flight was uncharged when Next took it, so zero is exact here.
  mOrderedBytes = 0;
}

void HelperOutbox::Clear(std::vector<uint64_t>* dropped)
{
  DropQueued(dropped);
  mInFlight.clear();
  mInFlightPos = 0;
}

bool HelperOutbox::Empty() const
{
  return mInFlightPos >= mInFlight.size() && mCommands.empty() && (mScripts.empty() || !mPageReady);
}

bool HelperOutbox::Next()
{
  // A partly written frame is finished first; starting another would break the stream's framing.
  if (mInFlightPos < mInFlight.size())
    return true;
  mInFlight.clear();
  mInFlightPos = 0;
  if (!mCommands.empty())
  {
    mInFlight = std::move(mCommands.front());
    mCommands.pop_front();
    mOrderedBytes -= mInFlight.size();
    return true;
  }
  if (mPageReady && !mScripts.empty())
  {
    Script& s = mScripts.front();
    if (s.key != 0)
      mByKey.erase(s.key);
    else
      mOrderedBytes -= s.frame.size();
    mInFlight = std::move(s.frame);
    mScripts.pop_front();
    return true;
  }
  return false;
}

HelperOutbox::FlushResult HelperOutbox::Flush(const Writer& write)
{
  while (Next())
  {
    // Example: if write takes 60 bytes of a 100-byte frame, mInFlightPos becomes 60, and the next
    // turn writes the other 40 from there.
    const ssize_t n = write(mInFlight.data() + mInFlightPos, mInFlight.size() - mInFlightPos);
    if (n < 0)
      return FlushResult::Failed;
    if (n == 0)
      return FlushResult::Blocked;
    mInFlightPos += static_cast<size_t>(n);
  }
  return FlushResult::Empty;
}

} // namespace iplug
