#include "platform/EditorHelperBackend.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/EditorHelperDialogs.h"
#include "platform/JsonParse.h"
#include "platform/ModuleFolder.h"
#include "platform/ProcessEnvironment.h"
#include "platform/PipeFrameReader.h"

namespace iplug
{

EditorHelperBackend::EditorHelperBackend(IWebView& view, std::string helperPath)
    : mView(view)
    , mHelperPath(std::move(helperPath))
{
}

EditorHelperBackend::~EditorHelperBackend()
{
  {
    std::lock_guard<std::mutex> lock(mWriteMutex);
    StopHelperLocked(true);
  }
  if (mFd >= 0)
    ::close(mFd);
  FailPendingResults();
}

std::string EditorHelperBackend::DefaultHelperPath()
{
  const std::string folder = ModuleFolder();
  return folder.empty() ? std::string("ondrel-editor") : folder + "/ondrel-editor";
}

bool EditorHelperBackend::Open(void* parent, int x, int y, int w, int h, float scale)
{
  (void)x;
  (void)y;
  (void)scale;
  const auto window = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent));
  if (window == 0 || mFd >= 0)
    return false;
  int fds[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    return false;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the copies; every other descriptor of ours
  // (both original ends included) is closed by exec.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The host may block signals on its UI thread; the helper starts clean.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> args = {mHelperPath,
                                   "--parent",
                                   std::to_string(window),
                                   "--width",
                                   std::to_string(w > 0 ? w : 1),
                                   "--height",
                                   std::to_string(h > 0 ? h : 1),
                                   "--host-pid",
                                   std::to_string(::getpid())};
  if (mDevTools)
    args.push_back("--dev-tools");
  if (mContextMenus)
    args.push_back("--context-menus");
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int rc = posix_spawn(&pid, mHelperPath.c_str(), &actions, &attr, argv.data(), CurrentEnvironment());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(fds[1]);
  if (rc != 0)
  {
    ::close(fds[0]);
    return false;
  }
  mFd = fds[0];
  mPid.store(pid);
  mAlive.store(true);
  return true;
}

void EditorHelperBackend::StopHelperLocked(bool askFirst)
{
  const pid_t pid = mPid.exchange(-1);
  if (pid <= 0)
    return;
  if (askFirst && mAlive.load())
    SendLocked(PipeFrameReader::Encode("quit", 0, std::string()));
  mAlive.store(false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(askFirst ? kQuitWaitMs : 0);
  for (;;)
  {
    const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD))
      return; // ended (or reaped by the host's own child handler)
    if (std::chrono::steady_clock::now() >= deadline)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR)
  {
  }
}

void EditorHelperBackend::Close()
{
  std::lock_guard<std::mutex> lock(mWriteMutex);
  StopHelperLocked(true);
}

bool EditorHelperBackend::SendLocked(const std::string& bytes)
{
  if (mFd < 0 || !mAlive.load())
    return false;
  size_t done = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendTimeoutMs);
  while (done < bytes.size())
  {
    const ssize_t n = ::send(mFd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0)
    {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
    {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0)
        break;
      pollfd p{mFd, POLLOUT, 0};
      ::poll(&p, 1, static_cast<int>(left));
      continue;
    }
    break; // the helper is gone
  }
  if (done == bytes.size())
    return true;
  // A helper that does not read, or has died: give it up.
  StopHelperLocked(false);
  return false;
}

bool EditorHelperBackend::Send(const std::string& name, uint64_t id, const std::string& payload)
{
  std::lock_guard<std::mutex> lock(mWriteMutex);
  return SendLocked(PipeFrameReader::Encode(name, id, payload));
}

void EditorHelperBackend::EvaluateJavaScript(const std::string& script, ScriptResult onResult)
{
  uint64_t id = 0;
  if (onResult)
  {
    std::lock_guard<std::mutex> lock(mResultMutex);
    id = mNextId++;
    mPendingResults.emplace(id, std::move(onResult));
  }
  if (!Send("eval", id, script) && id != 0)
  {
    ScriptResult cb;
    {
      std::lock_guard<std::mutex> lock(mResultMutex);
      auto it = mPendingResults.find(id);
      if (it != mPendingResults.end())
      {
        cb = std::move(it->second);
        mPendingResults.erase(it);
      }
    }
    if (cb)
      cb(nullptr);
  }
}

bool EditorHelperBackend::SendHostKey(const HostKeyEvent& key)
{
  // "down vk extended repeat modifiers", all decimal.
  const std::string payload = std::to_string(key.down ? 1 : 0) + " " + std::to_string(key.vk) + " " +
                              std::to_string(key.extended ? 1 : 0) + " " + std::to_string(key.repeat ? 1 : 0) + " " +
                              std::to_string(key.modifiers);
  return Send("key", 0, payload);
}

void EditorHelperBackend::SetZoom(float scale)
{
  // Hundredths, as an integer: no locale can change how it reads.
  Send("zoom", 0, std::to_string(static_cast<int>(scale * 100.f + 0.5f)));
}

bool EditorHelperBackend::SetClipboardText(const std::string& text)
{
  return Send("clip-set", 0, text);
}

void EditorHelperBackend::RequestClipboardText(ClipboardResult onText)
{
  uint64_t id = 0;
  {
    std::lock_guard<std::mutex> lock(mResultMutex);
    id = mNextId++;
    mPendingResults.emplace(id, [onText = std::move(onText)](const char* text)
                            { onText(text ? std::string(text) : std::string()); });
  }
  if (!Send("clip-get", id, std::string()))
  {
    ScriptResult cb;
    {
      std::lock_guard<std::mutex> lock(mResultMutex);
      auto it = mPendingResults.find(id);
      if (it != mPendingResults.end())
      {
        cb = std::move(it->second);
        mPendingResults.erase(it);
      }
    }
    if (cb)
      cb(nullptr);
  }
}

void EditorHelperBackend::LoadHTML(const std::string& html)
{
  Send("html", 0, html);
}

void EditorHelperBackend::LoadURL(const std::string& url)
{
  // The helper shows nothing but the page's own file: a URL is never loaded.
  (void)url;
}

void EditorHelperBackend::LoadFile(const std::string& path)
{
  Send("file", 0, path);
}

void EditorHelperBackend::SetBounds(int x, int y, int w, int h, float scale)
{
  (void)x;
  (void)y;
  (void)scale;
  Send("size", 0, std::to_string(w) + " " + std::to_string(h));
}

void EditorHelperBackend::FailPendingResults()
{
  std::map<uint64_t, ScriptResult> pending;
  {
    std::lock_guard<std::mutex> lock(mResultMutex);
    pending.swap(mPendingResults);
  }
  for (auto& [id, cb] : pending)
    if (cb)
      cb(nullptr);
}

void EditorHelperBackend::HandleLine(const std::string& line)
{
  const nlohmann::json j = ParseJson(line);
  if (j.is_discarded() || !j.is_object())
    return;
  if (j.contains("msg"))
  {
    mView.OnMessageFromWebView(line.c_str());
    return;
  }
  auto ev = j.find("ev");
  if (ev == j.end() || !ev->is_string())
    return;
  const std::string name = ev->get<std::string>();
  if (name == "loaded")
  {
    mView.OnWebContentLoaded();
  }
  else if (name == "scale")
  {
    auto value = j.find("value");
    if (value != j.end() && value->is_number())
      mView.OnDisplayScale(value->get<float>());
  }
  else if (name == "result")
  {
    auto idIt = j.find("id");
    if (idIt == j.end() || !idIt->is_number_unsigned())
      return;
    ScriptResult cb;
    {
      std::lock_guard<std::mutex> lock(mResultMutex);
      auto it = mPendingResults.find(idIt->get<uint64_t>());
      if (it == mPendingResults.end())
        return;
      cb = std::move(it->second);
      mPendingResults.erase(it);
    }
    auto value = j.find("value");
    if (value != j.end() && value->is_string())
      cb(value->get_ref<const std::string&>().c_str());
    else
      cb(nullptr);
  }
}

void EditorHelperBackend::Pump()
{
  std::unique_lock<std::recursive_mutex> readLock(mReadMutex, std::try_to_lock);
  if (!readLock.owns_lock() || mFd < 0)
    return;
  bool ended = false;
  char buf[65536];
  for (int rounds = 0; rounds < 64; ++rounds)
  {
    const ssize_t n = ::recv(mFd, buf, sizeof(buf), MSG_DONTWAIT);
    if (n > 0)
    {
      mLines.Feed(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
      ended = true;
    break;
  }
  // Dispatch without any lock of ours but the read lock: handlers send.
  // Lines a dialog set aside come first: they are older than what is read now.
  for (;;)
  {
    std::string line;
    if (!mDeferredLines.empty())
    {
      line = std::move(mDeferredLines.front());
      mDeferredLines.pop_front();
    }
    else if (!mLines.Next(line))
      break;
    HandleLine(line);
  }
  if (ended && mPid.load() > 0)
  {
    std::lock_guard<std::mutex> lock(mWriteMutex);
    StopHelperLocked(false);
  }
  if (ended)
    FailPendingResults();
}

bool EditorHelperBackend::RunDialog(const std::string& request, std::string& chosen)
{
  uint64_t id = 0;
  {
    std::lock_guard<std::mutex> lock(mResultMutex);
    id = mNextId++;
  }
  // The read lock for the whole wait: an idle tick on another thread leaves
  // the lines alone meanwhile.
  std::lock_guard<std::recursive_mutex> readLock(mReadMutex);
  if (mFd < 0 || !Send(EditorHelperDialogs::kCommand, id, request))
    return false;
  char buf[65536];
  for (;;)
  {
    if (!mAlive.load())
      return false; // stopped: the editor closed
    pollfd p{mFd, POLLIN, 0};
    const int ready = ::poll(&p, 1, kDialogPollMs);
    if (ready < 0 && errno != EINTR)
      return false;
    if (ready <= 0)
      continue;
    bool ended = false;
    const ssize_t n = ::recv(mFd, buf, sizeof(buf), MSG_DONTWAIT);
    if (n > 0)
      mLines.Feed(buf, static_cast<size_t>(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
      ended = true;
    std::string line;
    while (mLines.Next(line))
    {
      uint64_t answerId = 0;
      std::optional<std::string> path;
      if (EditorHelperDialogs::ParseAnswer(line, answerId, path) && answerId == id)
      {
        if (!path)
          return false;
        chosen = *path;
        return true;
      }
      mDeferredLines.push_back(std::move(line));
    }
    if (ended)
    {
      // The helper died with the dialog open; the next Pump fails the
      // scripts still waiting and the next open starts a new helper.
      std::lock_guard<std::mutex> lock(mWriteMutex);
      StopHelperLocked(false);
      return false;
    }
  }
}

} // namespace iplug
