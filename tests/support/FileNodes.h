#pragma once
// For the tests of the program's file writers: nodes that are not regular
// files (a character device, a FIFO, a Unix socket, a folder), made in a
// test's own folder at the path a writer is given or behind a symbolic link
// there; what a node is, to compare before and after a write; and a child
// process that runs a writer under a file size limit with the limit's signal
// at its default action (which ends the process).
//
// The character device is a node of our own made with mknod (the null
// device's numbers), never the machine's /dev/null: a writer that replaced
// the node it was given would replace /dev/null itself when run by the
// superuser. Only a user who can neither make device nodes nor change /dev
// gets a link to /dev/null instead.

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace odl::test
{

enum class NodeKind
{
  CharacterDevice,
  Fifo,
  Socket,
  Folder
};

struct NodeCase
{
  const char* name;
  NodeKind kind;
  bool behindLink; // the writer is given a symbolic link to the node
};

inline std::vector<NodeCase> NonRegularNodes()
{
  return {{"CharacterDevice", NodeKind::CharacterDevice, false},
          {"LinkToCharacterDevice", NodeKind::CharacterDevice, true},
          {"Fifo", NodeKind::Fifo, false},
          {"LinkToFifo", NodeKind::Fifo, true},
          {"Socket", NodeKind::Socket, false},
          {"LinkToSocket", NodeKind::Socket, true},
          {"Folder", NodeKind::Folder, false},
          {"LinkToFolder", NodeKind::Folder, true}};
}

// What a path is, told without following a link.
struct NodeIdentity
{
  mode_t type = 0;
  dev_t device = 0;
  ino_t inode = 0;
  dev_t deviceNumber = 0; // of a device node
  std::string linkTarget; // of a symbolic link
  bool operator==(const NodeIdentity&) const = default;
};

inline std::optional<NodeIdentity> IdentityOf(const std::filesystem::path& p)
{
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0)
    return std::nullopt;
  NodeIdentity id{st.st_mode & S_IFMT, st.st_dev, st.st_ino, st.st_rdev, {}};
  if (S_ISLNK(st.st_mode))
  {
    std::error_code ec;
    id.linkTarget = std::filesystem::read_symlink(p, ec).string();
  }
  return id;
}

// The node's path, made at `at` or, behind a link, beside it as
// "<name>.node" with `at` linking to it; nullopt with the reason when this
// machine cannot make it (a test then skips).
inline std::optional<std::filesystem::path> MakeNode(const NodeCase& c, const std::filesystem::path& at,
                                                     std::string& why)
{
  namespace fs = std::filesystem;
  fs::path node = c.behindLink ? fs::path(at.string() + ".node") : at;
  std::error_code ec;
  fs::create_directories(at.parent_path(), ec);
  switch (c.kind)
  {
  case NodeKind::CharacterDevice:
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    {
      if (!c.behindLink || ::geteuid() == 0 || ::access("/dev", W_OK) == 0)
      {
        why = std::string("no device node can be made here: ") + std::strerror(errno);
        return std::nullopt;
      }
      node = "/dev/null"; // this user can neither replace nor remove it
    }
    break;
  case NodeKind::Fifo:
    if (::mkfifo(node.c_str(), 0666) != 0)
    {
      why = std::string("mkfifo: ") + std::strerror(errno);
      return std::nullopt;
    }
    break;
  case NodeKind::Socket:
  {
    // Bound at a short name (a socket's path has room for 107 bytes), then
    // moved into place; the node stays when the socket is closed.
    static int serial = 0;
    const fs::path shortName =
        fs::temp_directory_path() / ("odl-sock-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (shortName.string().size() >= sizeof(address.sun_path))
    {
      why = "the temporary folder's path is too long for a socket";
      return std::nullopt;
    }
    std::strcpy(address.sun_path, shortName.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0)
      ::close(fd);
    if (!bound || ::rename(shortName.c_str(), node.c_str()) != 0)
    {
      ::unlink(shortName.c_str());
      why = std::string("no Unix socket can be made here: ") + std::strerror(errno);
      return std::nullopt;
    }
    break;
  }
  case NodeKind::Folder:
    fs::create_directories(node / "inside", ec);
    if (ec)
    {
      why = "no folder can be made here: " + ec.message();
      return std::nullopt;
    }
    break;
  }
  if (c.behindLink)
  {
    fs::create_symlink(node, at, ec);
    if (ec)
    {
      why = "no symbolic link can be made here: " + ec.message();
      return std::nullopt;
    }
  }
  return node;
}

// The exit code of `body` run in a child process whose file size limit is
// `limitBytes`, or 128 + the signal that ended the child. The signal of the
// limit keeps (or gets back) its default action: a writer that writes past
// the limit ends the child, as it would end a host that does not ignore it.
inline int RunUnderFileSizeLimit(rlim_t limitBytes, const std::function<int()>& body)
{
  const pid_t child = ::fork();
  if (child < 0)
    return -1;
  if (child == 0)
  {
    std::signal(SIGXFSZ, SIG_DFL);
    struct rlimit limit;
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = limitBytes;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < limitBytes)
      ::_exit(126);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
      ::_exit(126);
    ::_exit(body());
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
  {
    if (errno != EINTR)
      return -1;
  }
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

} // namespace odl::test
