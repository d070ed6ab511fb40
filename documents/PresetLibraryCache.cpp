#include "documents/PresetLibraryCache.h"

#include <chrono>
#include <vector>

#include <sys/stat.h>

#include "documents/PresetLibrary.h"

namespace fs = std::filesystem;

namespace odl
{

namespace
{
// How often a scan waiting for another one looks whether it was stopped.
constexpr auto kStopPoll = std::chrono::milliseconds(10);
} // namespace

PresetLibraryCache& PresetLibraryCache::Shared()
{
  static PresetLibraryCache cache;
  return cache;
}

bool PresetLibraryCache::StampOf(const fs::path& file, FileStamp& stamp)
{
  struct stat st
  {
  };
  if (::stat(file.c_str(), &st) != 0)
    return false;
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  stamp.modifiedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
  stamp.changedSeconds = static_cast<int64_t>(st.st_ctim.tv_sec);
  stamp.changedNanoseconds = static_cast<int64_t>(st.st_ctim.tv_nsec);
  return true;
}

bool PresetLibraryCache::TakeTurn(const std::atomic<bool>& stop)
{
  std::unique_lock<std::mutex> lock(mTurnMutex);
  while (mBusy)
  {
    if (stop.load())
      return false;
    mTurnGivenBack.wait_for(lock, kStopPoll);
  }
  mBusy = true;
  return true;
}

void PresetLibraryCache::GiveBackTurn()
{
  {
    std::lock_guard<std::mutex> lock(mTurnMutex);
    mBusy = false;
  }
  mTurnGivenBack.notify_all();
}

std::shared_ptr<const nlohmann::json> PresetLibraryCache::Scan(const fs::path& root, const std::atomic<bool>& stop)
{
  if (!TakeTurn(stop))
    return nullptr;
  // Given back however the scan ends, an exception included.
  struct Turn
  {
    PresetLibraryCache& cache;
    ~Turn() { cache.GiveBackTurn(); }
  } const turn{*this};
  return ScanInTurn(root, stop);
}

std::shared_ptr<const nlohmann::json> PresetLibraryCache::ScanInTurn(const fs::path& root,
                                                                     const std::atomic<bool>& stop)
{
  // The records of another root say nothing of this one.
  if (root.native() != mRoot)
  {
    mRecords.clear();
    mListing.reset();
    mRoot = root.native();
  }

  const std::vector<WalkedLibraryFile> files = WalkPresetLibrary(root, &stop);
  if (stop.load())
    return nullptr;
  std::vector<FileStamp> stamps(files.size());
  std::vector<bool> stamped(files.size());
  // The same files with the same stamps, none a link: the same listing.
  bool same = mListing && mListingReusable && files.size() == mRecords.size();
  for (size_t i = 0; i < files.size(); ++i)
  {
    stamped[i] = StampOf(files[i].path, stamps[i]);
    if (same)
    {
      const auto it = mRecords.find(files[i].path.native());
      same = !files[i].link && stamped[i] && it != mRecords.end() && it->second.stamp == stamps[i];
    }
  }
  if (same)
    return mListing;

  Records found;
  found.reserve(files.size());
  // A listing holding a file without a record (a link, or a file gone while
  // it was looked at) is never handed back for the same files.
  bool reusable = true;
  std::vector<nlohmann::json> entries;
  entries.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i)
  {
    if (stop.load())
    {
      // What this scan read stays known; the listing is made afresh next time.
      mRecords.merge(found);
      mListing.reset();
      return nullptr;
    }
    const WalkedLibraryFile& file = files[i];
    reusable = reusable && stamped[i] && !file.link;
    const auto it = stamped[i] ? mRecords.find(file.path.native()) : mRecords.end();
    if (it != mRecords.end() && it->second.stamp == stamps[i])
    {
      nlohmann::json entry =
          file.link || it->second.entry.is_null() ? MakeWalkedLibraryEntry(file, root) : it->second.entry;
      entry["isWhole"] = it->second.whole;
      entries.push_back(std::move(entry));
      found.insert(mRecords.extract(it));
      continue;
    }
    nlohmann::json entry = MakeWalkedLibraryEntry(file, root);
    const bool whole = IsWholePatchFile(file.path);
    if (stamped[i])
      found[file.path.native()] = Record{stamps[i], file.link ? nlohmann::json() : entry, whole};
    entry["isWhole"] = whole;
    entries.push_back(std::move(entry));
  }
  // Files no longer found are forgotten with the rest of the last scan.
  mRecords.swap(found);
  mListing = std::make_shared<const nlohmann::json>(SortLibraryEntries(std::move(entries)));
  mListingReusable = reusable;
  return mListing;
}

} // namespace odl
