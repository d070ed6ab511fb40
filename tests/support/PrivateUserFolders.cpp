#include "tests/support/PrivateUserFolders.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "tests/support/ProcessTable.h"

namespace fs = std::filesystem;

namespace odl::test
{

namespace
{
// Ends the program: its private folders cannot be made. What it made of them
// (`made`, when not empty) is removed first, nothing else.
[[noreturn]] void Fail(const std::string& what, int error, const fs::path& made = {})
{
  std::fprintf(stderr, "test program: cannot make its private folders: %s: %s\n", what.c_str(), std::strerror(error));
  if (!made.empty())
  {
    std::error_code ec;
    fs::remove_all(made, ec);
  }
  std::exit(2);
}

void MakeFolder(const fs::path& p, const fs::path& made)
{
  std::error_code ec;
  fs::create_directories(p, ec);
  if (ec)
    Fail(p.string(), ec.value(), made);
}

// Writes a new file and closes it, so that a full disk shows here (a write or
// the close fails), not in a test that later finds the file short.
void WriteNewFile(const fs::path& p, const std::string& text, const fs::path& made)
{
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0)
    Fail(p.string(), errno, made);
  const ssize_t written = ::write(fd, text.data(), text.size());
  int error = 0;
  if (written < 0)
    error = errno;
  else if (static_cast<size_t>(written) != text.size())
    error = ENOSPC;
  if (::close(fd) != 0 && error == 0)
    error = errno;
  if (error != 0)
    Fail(p.string(), error, made);
}

void Set(const char* name, const fs::path& value, const fs::path& made)
{
  if (::setenv(name, value.c_str(), 1) != 0)
    Fail(name, errno, made);
}

// A test may leave a folder it made read-only (to see a save refused): give
// the owner every right on each folder again so that removal can empty it.
void AllowRemoval(const fs::path& root)
{
  std::error_code ec;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
  {
    std::error_code ignored;
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
}

// A process the program started in a group of its own may still write into
// the folders after the tests: an editor helper let go by its plug-in ends
// within seconds (its reaper kills it after a grace period), and the WebKit
// processes in its group may still write their caches. So before the folders
// go, wait for every such child to end, a minute at most; the group of one
// that has ended (a zombie not yet reaped, whose id still names its group) is
// killed at once, as its reaper would.
void WaitForChildGroups()
{
  const pid_t self = ::getpid();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;)
  {
    const std::vector<ProcessEntry> table = ProcessTable();
    std::vector<pid_t> groups;
    for (const ProcessEntry& p : table)
      if (p.parent == self && p.group == p.pid)
      {
        groups.push_back(p.pid);
        if (p.state == 'Z')
          ::kill(-p.pid, SIGKILL);
      }
    std::vector<const ProcessEntry*> running;
    for (const ProcessEntry& p : table)
      if (p.state != 'Z' && std::find(groups.begin(), groups.end(), p.group) != groups.end())
        running.push_back(&p);
    if (running.empty())
      return;
    if (std::chrono::steady_clock::now() >= deadline)
    {
      for (const ProcessEntry* p : running)
        std::fprintf(stderr, "test program: process %d (%s) still runs as its folders are removed\n",
                     static_cast<int>(p->pid), p->name.c_str());
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The temporary folder the process was given: $TMPDIR when it is an absolute
// path, else /tmp.
fs::path TemporaryBase()
{
  if (const char* tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/')
    return tmp;
  return "/tmp";
}
} // namespace

PrivateUserFolders::PrivateUserFolders()
    : mOwner(::getpid())
{
  const fs::path base = TemporaryBase();
  // A short name: sockets made under it must fit a socket address (108 bytes).
  std::string pattern = (base / "odl-XXXXXX").string();
  if (!::mkdtemp(pattern.data()))
    Fail(pattern, errno);
  mRoot = pattern;
  mHome = mRoot / "home";
  mTemporary = mRoot / "tmp";
  const fs::path config = mHome / ".config";
  const fs::path runtime = mRoot / "run";
  MakeFolder(config, mRoot);
  MakeFolder(mTemporary, mRoot);
  MakeFolder(runtime, mRoot);
  std::error_code ec;
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec)
    Fail(runtime.string(), ec.value(), mRoot);
  // Others may pass through to the temporary folder (not list it), as
  // through /tmp: tests that drop to another user write there.
  for (const fs::path& p : {mRoot, mTemporary})
  {
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::replace,
                    ec);
    if (ec)
      Fail(p.string(), ec.value(), mRoot);
  }
  WriteNewFile(config / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", mRoot);

  Set("HOME", mHome, mRoot);
  Set("XDG_CONFIG_HOME", config, mRoot);
  Set("XDG_DATA_HOME", mHome / ".local" / "share", mRoot);
  Set("XDG_CACHE_HOME", mHome / ".cache", mRoot);
  Set("XDG_STATE_HOME", mHome / ".local" / "state", mRoot);
  Set("XDG_RUNTIME_DIR", runtime, mRoot);
  for (const char* name : {"TMPDIR", "TEMP", "TMP", "TEST_TMPDIR"})
    Set(name, mTemporary, mRoot);
}

PrivateUserFolders::~PrivateUserFolders()
{
  if (::getpid() != mOwner)
    return;
  WaitForChildGroups();
  AllowRemoval(mRoot);
  std::error_code ec;
  fs::remove_all(mRoot, ec);
  if (ec)
    std::fprintf(stderr, "test program: could not remove %s: %s\n", mRoot.c_str(), ec.message().c_str());
}

fs::path MakePrivateFolder(const std::string& prefix)
{
  std::string pattern = (TemporaryBase() / (prefix + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data()))
    throw fs::filesystem_error("cannot make a private folder", pattern,
                               std::error_code(errno, std::generic_category()));
  return pattern;
}

} // namespace odl::test
