#pragma once
// SyncCallRecorder: while an instance lives, every flush the program's code
// asks of the file system is recorded: fsync and fdatasync with the path of
// the descriptor, syncfs and sync as flushes of everything. The test program
// links with --wrap for the four calls (SyncCallRecorder.cpp), so they still
// happen. At each call the recorder also notes a condition the test gives
// (say, "the record file exists yet"). Held, every flush waits until
// released (or for at most 20 s, which counts as a timeout), so a test can
// tell which thread waits for the disk.
// One instance at a time; calls may come from any thread.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace odl::test
{

class SyncCallRecorder
{
public:
  struct Call
  {
    std::string kind;           // "fsync", "fdatasync", "syncfs", "sync"
    std::filesystem::path path; // of the descriptor (empty for sync)
    bool condition = false;
  };

  explicit SyncCallRecorder(std::function<bool()> condition = nullptr);
  ~SyncCallRecorder();
  SyncCallRecorder(const SyncCallRecorder&) = delete;
  SyncCallRecorder& operator=(const SyncCallRecorder&) = delete;

  std::vector<Call> Calls() const;
  // syncfs and sync calls so far.
  int WholeFileSystemFlushes() const;

  void Hold();
  void Release();
  // True once a held flush is waiting (false after the limit).
  bool WaitForHeldCall(std::chrono::milliseconds limit) const;
  // Held flushes that gave up waiting.
  int TimedOut() const;
};

} // namespace odl::test
