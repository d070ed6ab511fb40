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

  // Held for a whole scan; timed, so a waiting scan can be stopped.
  std::timed_mutex mMutex;
  // The root the records belong to; the records of the last scan by the
  // path each file was walked at, and its listing (null: none), which is
  // handed back for the same files only when each of its files has a record.
  std::string mRoot;
  Records mRecords;
  std::shared_ptr<const nlohmann::json> mListing;
  bool mListingReusable = false;
};

} // namespace odl
