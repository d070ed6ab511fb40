#pragma once
// PresetLibraryCache: what scans of the preset library found of each patch
// file (its library entry and whether its key mode is Whole), kept with the
// file's identity and change times, so that a scan reads and parses only the
// files that changed since the one before, and hands back the very listing
// of the one before when nothing changed at all.
//
// A file counts as unchanged while its device, inode, size, modification time
// and status-change time (each to the nanosecond) are the ones recorded. A
// rewrite moves both times, and the status-change time moves even when the
// modification time is put back (tar, rsync, touch); a file renamed into the
// place of another has another inode. Files added or removed, in any folder
// at any depth, show in the walk itself, which reads every folder each time.
// A link to a file is stamped by the file it reaches; its entry, which names
// that file, is made again at every scan, as the link may lead elsewhere.
//
// One per process, shared by every instance: all of them list the same
// folder. Threads: any; one scan at a time (Scan waits its turn).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace odl
{

class PresetLibraryCache
{
public:
  static PresetLibraryCache& Shared();

  // The listing ScanPresetLibrary(root) gives, made through the records: the
  // same object as the last scan's when no file changed, came or went (and
  // none is a link). Null, when `stop` was set before the scan was done
  // (looked at between files and while waiting for another scan).
  std::shared_ptr<const nlohmann::json> Scan(const std::filesystem::path& root, const std::atomic<bool>& stop);

  // What tells a file's content apart from the last scan's.
  struct FileStamp
  {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
    int64_t changedSeconds = 0, changedNanoseconds = 0;
    bool operator==(const FileStamp& other) const = default;
  };
  // The stamp of the file a path reaches (links followed); false when the
  // file cannot be told (a scan then reads it, and keeps nothing of it).
  static bool StampOf(const std::filesystem::path& file, FileStamp& stamp);

private:
  struct Record
  {
    FileStamp stamp;
    nlohmann::json entry; // null for a link (never kept)
    bool whole = false;
  };
  using Records = std::unordered_map<std::string, Record>;

  // Waits for the turn, looking at `stop` while it waits: false when it was
  // set before the turn came.
  bool TakeTurn(const std::atomic<bool>& stop);
  void GiveBackTurn();
  // The scan itself, in its turn.
  std::shared_ptr<const nlohmann::json> ScanInTurn(const std::filesystem::path& root, const std::atomic<bool>& stop);

  // One scan at a time: a scan holds the turn (mBusy, guarded by mTurnMutex)
  // for the whole of its work and gives it back at its end; a scan waiting
  // for it wakes at that, and looks at its stop flag at least every 10 ms
  // meanwhile. A plain mutex and condition variable, which ThreadSanitizer
  // follows (it does not see a timed mutex taken by try_lock_for, which g++
  // makes a pthread_mutex_clocklock). The records below are the turn's.
  std::mutex mTurnMutex;
  std::condition_variable mTurnGivenBack;
  bool mBusy = false;
  // The root the records belong to; the records of the last scan by the
  // path each file was walked at, and its listing (null: none), which is
  // handed back for the same files only when each of its files has a record.
  std::string mRoot;
  Records mRecords;
  std::shared_ptr<const nlohmann::json> mListing;
  bool mListingReusable = false;
};

} // namespace odl
