#pragma once
// The folders a test program may write into, all inside one fresh folder of
// its own: the home folder (HOME), the XDG folders under it (configuration,
// data, cache, state; the documents folder named in user-dirs.dirs), a
// runtime folder (XDG_RUNTIME_DIR, mode 0700) and a temporary folder (TMPDIR,
// TEMP, TMP, TEST_TMPDIR). The programs a test starts inherit them.
//
// Every test program makes one before its first test (tests/support/TestMain.cpp),
// and every benchmark program before its first benchmark (bench/BenchMain.cpp),
// so nothing a test writes reaches the user's own files (presets in
// ~/Documents, the settings, the page, GTK's recent files, WebKit's caches),
// and two processes of one program (ctest runs each case as its own process,
// in parallel) never share a file. The folder and everything in it is removed
// when the object goes, by the process that made it only (a forked child that
// ends through exit() leaves it to the parent), once the processes the
// program started in groups of their own (editor helpers, with their WebKit
// processes) have ended: a minute at most.

#include <filesystem>
#include <string>

#include <sys/types.h>

namespace odl::test
{

class PrivateUserFolders
{
public:
  // Makes the folders under the temporary folder the program was started
  // with ($TMPDIR, else /tmp) and points the environment at them. Ends the
  // program with a message naming the folder when they cannot be made or
  // written (a missing, read-only or full temporary folder), after removing
  // what it made of them: running on in the user's own folders is not an
  // option.
  PrivateUserFolders();
  ~PrivateUserFolders();
  PrivateUserFolders(const PrivateUserFolders&) = delete;
  PrivateUserFolders& operator=(const PrivateUserFolders&) = delete;

  const std::filesystem::path& Home() const { return mHome; }
  const std::filesystem::path& Temporary() const { return mTemporary; }

private:
  std::filesystem::path mRoot;
  std::filesystem::path mHome;
  std::filesystem::path mTemporary;
  pid_t mOwner = 0;
};

// A fresh folder "<prefix>-XXXXXX" (mode 0700) of the caller's own in the
// process's temporary folder ($TMPDIR, else /tmp): in a test or benchmark
// program, the one its PrivateUserFolders made, so the folder goes with the
// program's private folders even when the program ends before removing it.
// Throws std::filesystem::filesystem_error when it cannot be made. Tests and
// benchmarks make their folders here, or elsewhere inside $TMPDIR, never
// under a path they name themselves ("/tmp/...").
std::filesystem::path MakePrivateFolder(const std::string& prefix);

} // namespace odl::test
