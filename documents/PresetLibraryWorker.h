#pragma once
// PresetLibraryWorker: scans the preset library on a thread of its own, so
// that the UI thread never reads the library's files (a librarian's library
// holds thousands), and keeps the latest listing ready to send: the library
// message (ScanPresetLibrary, then the built-in patch) as the texts of the
// pieces that carry it to the page (SplitPresetLibraryMessage). Each scan
// goes through the process's PresetLibraryCache, so it reads only the files
// that changed; a listing that equals the previous one gets no new number.
//
// One per plug-in instance (its page is the instance's). The thread starts
// at the first request and lives until the destructor, which stops the scan
// at the next file and joins it.
//
// Threads: Request, Latest and the page's number from the UI thread (the
// link thread, where the page's messages and the idle tick run); the scans
// on the worker's own thread.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace odl
{

class PresetLibraryWorker
{
public:
  // A listing ready to send: the texts of its pieces, in order.
  struct Listing
  {
    uint64_t number = 0; // from 1, one more for each listing that differs
    std::vector<std::string> pieces;
  };

  PresetLibraryWorker() = default;
  ~PresetLibraryWorker();
  PresetLibraryWorker(const PresetLibraryWorker&) = delete;
  PresetLibraryWorker& operator=(const PresetLibraryWorker&) = delete;

  // Asks for a scan of the root, its listing split for script calls of at
  // most maxScriptLength characters. Requests made before a scan starts are
  // served by that one scan; one made while a scan runs, by the next.
  void Request(const std::filesystem::path& root, size_t maxScriptLength);
  // The latest listing; null before the first scan has ended.
  std::shared_ptr<const Listing> Latest() const;

  // The number of the listing the page holds (0: none, a page just loaded).
  uint64_t PageHolds() const { return mPageHolds.load(); }
  void SetPageHolds(uint64_t number) { mPageHolds.store(number); }

private:
  void Run();

  mutable std::mutex mMutex;
  std::condition_variable mWake;
  // Guarded by mMutex: the wanted scan and the latest listing.
  bool mPending = false;
  std::filesystem::path mRoot;
  size_t mMaxScriptLength = 0;
  std::shared_ptr<const Listing> mLatest;
  // Set once, by the destructor.
  std::atomic<bool> mStop{false};
  std::atomic<uint64_t> mPageHolds{0};
  // The worker's own: the last scan's listing and root, the text of the
  // last listing's message and the limit it was split for.
  std::shared_ptr<const nlohmann::json> mLastPatches;
  std::filesystem::path mLastRoot;
  std::string mLastText;
  size_t mLastMaxScriptLength = 0;
  uint64_t mNumber = 0;
  std::thread mThread;
};

} // namespace odl
