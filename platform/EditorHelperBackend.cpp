/*
 * Runs the editor's web view in a separate helper process and drives it over one socket pair.
 * SpawnLocked starts the helper with the socket as its standard input and output. Every send
 * encodes a frame into mOutbox, and FlushLocked writes it without blocking. Pump reads lines
 * through ReadAvailable, dispatches them in HandleLine, then lets WatchHelper ping, replace or
 * give up on the helper. mWriteMutex guards the queue and the helper's lifetime flags,
 * mResultMutex guards the callbacks that wait for ids, and mReadMutex lets one reader at a time,
 * Pump or RunDialog, touch the line reader.
 */
#include "platform/EditorHelperBackend.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/EditorHelperDialogs.h"
#include "platform/HelperReaper.h"
#include "platform/JsonParse.h"
#include "platform/ModuleFolder.h"
#include "platform/PipeFrameReader.h"
#include "platform/PlatformLog.h"
#include "platform/ProcessEnvironment.h"

namespace iplug
{

namespace
{
// Caps the log lines about refused frames per helper; SpawnLocked resets the count, so each new
// helper can log up to ten again.
constexpr int kMaxDroppedLogged = 10;

using Clock = std::chrono::steady_clock;

// True only when strictly more than ms milliseconds have passed: with since at 0 and ms 2000, now
// at 2000 ms gives false and now at 2001 ms gives true.
bool Older(Clock::time_point since, int ms, Clock::time_point now)
{
  return now - since > std::chrono::milliseconds(ms);
}
} // namespace

EditorHelperBackend::EditorHelperBackend(IWebView& view, std::string helperPath)
    : mView(view)
    , mHelperPath(std::move(helperPath))
{
}

// Close runs first so the helper is told to quit and handed to the reaper; the descriptor, parked
// by then, stays open until here so EventDescriptor's number remains valid for the backend's whole
// life.
EditorHelperBackend::~EditorHelperBackend()
{
  Close();
  if (mFd >= 0)
    ::close(mFd);
}

// With no folder the bare name is returned; posix_spawn does not search PATH, so such a name is
// taken relative to the working directory.
std::string EditorHelperBackend::DefaultHelperPath()
{
  const std::string folder = ModuleFolder();
  return folder.empty() ? std::string("ondrel-editor") : folder + "/ondrel-editor";
}

// Only the window id and the size reach the helper. A zero window, an existing socket or an
// earlier Close refuses the call, so a backend opens at most once. Sizes of zero or less become 1.
bool EditorHelperBackend::Open(void* parent, int x, int y, int w, int h, float scale)
{
  (void)x;
  (void)y;
  (void)scale;
  // The host passes the X11 window id in the pointer; going through uintptr_t turns it back into
  // the integer written after --parent.
  const auto window = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent));
  std::lock_guard<std::mutex> lock(mWriteMutex);
  if (window == 0 || mFd >= 0 || mClosed)
    return false;
  mParentWindow = window;
  mWidth = w > 0 ? w : 1;
  mHeight = h > 0 ? h : 1;
  return SpawnLocked();
}

// Called with mWriteMutex held, from Open and from ReplaceHelperLocked. On failure it closes both
// new ends and returns false, leaving mFd and every flag as they were. On success it resets all
// per-helper state, so WatchHelper's clocks start afresh.
bool EditorHelperBackend::SpawnLocked()
{
  int fds[2] = {-1, -1};
  // One stream socket carries both directions on one descriptor. SOCK_CLOEXEC keeps both ends out
  // of any program the host starts; the helper gets its end only through the dup2 actions.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    return false;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the copies; every other descriptor of ours
  // (both original ends included) is closed by exec.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 0);
  // The same end becomes both standard input and standard output, so the helper reads commands and
  // writes its lines on the one socket.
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
  sigaddset(&defaults, SIGHUP);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // A process group of its own, which its WebKit processes join: one signal
  // ends them all, and the host's terminal signals stay the host's.
  posix_spawnattr_setpgroup(&attr, 0);
  // Each attribute set above takes effect only with its flag here.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> args = {mHelperPath,
                                   "--parent",
                                   std::to_string(mParentWindow),
                                   "--width",
                                   std::to_string(mWidth),
                                   "--height",
                                   std::to_string(mHeight),
                                   "--host-pid",
                                   std::to_string(::getpid())};
  if (mDevTools)
    args.push_back("--dev-tools");
  if (mContextMenus)
    args.push_back("--context-menus");
  // argv points into the strings held by args, so args must outlive the posix_spawn call; the
  // final null ends the list as posix_spawn requires.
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
  // The first helper keeps the socket's own number. For a replacement, dup3 moves the new socket
  // onto mFd, closing the old socket or the parked eventfd in the same step, so EventDescriptor
  // returns the same number.
  if (mFd < 0)
    mFd = fds[0];
  else
  {
    // The new socket takes the old one's number (see the header).
    ::dup3(fds[0], mFd, O_CLOEXEC);
    ::close(fds[0]);
  }
  // With mHeardAny false, WatchHelper measures the start limit from mSpawnedAt until the first
  // byte arrives; mDroppedLogged at 0 lets the new helper log its own refusals.
  mPid.store(pid);
  mAlive.store(true);
  mEnded = false;
  mQuitByItself = false;
  mHeardAny = false;
  mPingSentAt.reset();
  mDroppedLogged = 0;
  mSpawnedAt = Clock::now();
  mLastHeard = mSpawnedAt;
  return true;
}

// An eventfd whose counter is 0 never becomes readable, so dup3 puts it under the socket's number,
// and a poll loop can keep watching that number without waking. Closing the socket this way also
// ends the helper's input. Without an eventfd, shutdown ends both directions while the descriptor
// stays open.
void EditorHelperBackend::ParkDescriptorLocked()
{
  if (mFd < 0)
    return;
  const int quiet = ::eventfd(0, EFD_CLOEXEC);
  if (quiet >= 0)
  {
    ::dup3(quiet, mFd, O_CLOEXEC);
    ::close(quiet);
  }
  else
    ::shutdown(mFd, SHUT_RDWR);
}

// Does nothing after the first call, through mClosed. Under the lock it detaches the pid, collects
// the ids of queued scripts, queues a final quit, writes what the socket takes, then empties the
// queue and parks the socket. Callbacks and the reaper run after the lock is released, so a
// callback that sends does not block on mWriteMutex.
void EditorHelperBackend::Close()
{
  std::vector<uint64_t> dropped;
  pid_t pid = -1;
  int grace = kQuitGraceMs;
  {
    std::lock_guard<std::mutex> lock(mWriteMutex);
    if (mClosed)
      return;
    // A helper that never wrote anything is still starting: it gets 15000 ms rather than 5000.
    if (!mHeardAny)
      grace = kStartingQuitGraceMs;
    mClosed = true;
    // exchange(-1) makes every later mPid.load() > 0 test fail, so sends from other threads stop
    // at once.
    pid = mPid.exchange(-1);
    mAlive.store(false);
    // The queued frames are removed before quit is queued, so quit is the only frame left to
    // write; the dropped scripts' ids are failed below.
    mOutbox.DropQueued(&dropped);
    if (pid > 0 && !mEnded)
    {
      // As far as the socket takes it now; the closed socket says the same.
      mOutbox.PushCommand(PipeFrameReader::Encode("quit", 0, std::string()));
      mOutbox.SetPageReady(false);
      FlushLocked();
    }
    mOutbox.Clear();
    // A backend already given up has its descriptor parked. Setting mGivenUp makes FlushLocked and
    // Pump treat the backend as having no helper.
    if (!mGivenUp)
      ParkDescriptorLocked();
    mGivenUp = true;
  }
  FailResults(dropped);
  FailPendingResults();
  // The pid is -1 when WatchHelper or ReplaceHelperLocked already handed the helper to the reaper
  // and started none, so no helper is adopted twice.
  if (pid > 0)
    HelperReaper::Instance().Adopt(pid, std::chrono::milliseconds(grace));
}

// The lambda reports to HelperOutbox how many bytes the socket accepted: 0 when the socket is full
// for now, -1 on any other error. Only a Failed result marks the helper ended.
bool EditorHelperBackend::FlushLocked()
{
  if (mFd < 0 || mEnded || mGivenUp)
    return false;
  const int fd = mFd;
  const auto result = mOutbox.Flush(
      [fd](const char* data, size_t size) -> ssize_t
      {
        for (;;)
        {
          // MSG_NOSIGNAL turns a write to a vanished helper into EPIPE instead of SIGPIPE in the
          // host; MSG_DONTWAIT keeps every caller, the host's UI thread included, from blocking.
          const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
          if (n >= 0)
            return n;
          // A signal that arrived before any byte was sent retries the same call.
          if (errno == EINTR)
            continue;
          return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
        }
      });
  if (result == HelperOutbox::FlushResult::Failed)
  {
    // The helper is gone; what it wrote before is still read by Pump.
    mEnded = true;
    mAlive.store(false);
    return false;
  }
  return true;
}

// True once the frame is queued, whether or not the socket has taken it yet. False when there is
// no helper or PushCommand refuses the frame; only the first kMaxDroppedLogged refusals per helper
// are logged.
bool EditorHelperBackend::SendLocked(const std::string& name, uint64_t id, const std::string& payload)
{
  if (mClosed || mGivenUp || mPid.load() <= 0)
    return false;
  std::string frame = PipeFrameReader::Encode(name, id, payload);
  const size_t size = frame.size();
  if (!mOutbox.PushCommand(std::move(frame)))
  {
    // Post-increment: the count rises on every refusal, but only counts 0 through 9 log.
    if (mDroppedLogged++ < kMaxDroppedLogged)
      PlatformLog::Write("EditorHelper: the helper has not read %zu bytes: \"%s\" (%zu bytes) is dropped",
                         mOutbox.OrderedBytes(), name.c_str(), size);
    return false;
  }
  FlushLocked();
  return true;
}

bool EditorHelperBackend::Send(const std::string& name, uint64_t id, const std::string& payload)
{
  std::lock_guard<std::mutex> lock(mWriteMutex);
  return SendLocked(name, id, payload);
}

// Each callback is taken out under mResultMutex and called outside it, so a callback that starts
// another request can take the mutex again. Ids already answered or failed are skipped, so no
// callback runs twice.
void EditorHelperBackend::FailResults(const std::vector<uint64_t>& ids)
{
  for (uint64_t id : ids)
  {
    ScriptResult cb;
    {
      std::lock_guard<std::mutex> lock(mResultMutex);
      auto it = mPendingResults.find(id);
      if (it == mPendingResults.end())
        continue;
      cb = std::move(it->second);
      mPendingResults.erase(it);
    }
    if (cb)
      cb(nullptr);
  }
}

// Id 0 means no answer is wanted. A callback gets a fresh id, starting at 1, registered before the
// frame is queued so an early result finds it. When the frame is not queued, the callback is
// called with null here, after both locks are released.
void EditorHelperBackend::EvaluateJavaScript(const std::string& script, ScriptResult onResult)
{
  uint64_t id = 0;
  if (onResult)
  {
    std::lock_guard<std::mutex> lock(mResultMutex);
    id = mNextId++;
    mPendingResults.emplace(id, std::move(onResult));
  }
  bool queued = false;
  {
    std::lock_guard<std::mutex> lock(mWriteMutex);
    if (!mClosed && !mGivenUp && mPid.load() > 0)
    {
      std::string frame = PipeFrameReader::Encode("eval", id, script);
      const size_t size = frame.size();
      // The id travels with the frame, so a later drop of the queued script can hand it back for
      // FailResults, as Close and LoadPage do.
      queued = mOutbox.PushScript(std::move(frame), 0, id);
      // Before the page has loaded there is nothing to run it: it is not
      // lost, the page gets the whole state once it has loaded.
      if (!queued && mOutbox.PageReady() && mDroppedLogged++ < kMaxDroppedLogged)
        PlatformLog::Write("EditorHelper: the helper has not read %zu bytes: a script of %zu bytes is dropped",
                           mOutbox.OrderedBytes(), size);
      FlushLocked();
    }
  }
  if (!queued && id != 0)
    FailResults({id});
}

// No result is wanted (id 0), and nothing is reported when the outbox does not take the script;
// key goes with the frame to PushScript.
void EditorHelperBackend::EvaluateLatestJavaScript(uint64_t key, const std::string& script)
{
  std::lock_guard<std::mutex> lock(mWriteMutex);
  if (mClosed || mGivenUp || mPid.load() <= 0)
    return;
  mOutbox.PushScript(PipeFrameReader::Encode("eval", 0, script), key, 0);
  FlushLocked();
}

bool EditorHelperBackend::SendHostKey(const HostKeyEvent& key)
{
  // "down vk extended repeat modifiers", all decimal.
  const std::string payload = std::to_string(key.down ? 1 : 0) + " " + std::to_string(key.vk) + " " +
                              std::to_string(key.extended ? 1 : 0) + " " + std::to_string(key.repeat ? 1 : 0) + " " +
                              std::to_string(key.modifiers);
  // For a repeated press of vk 65, not extended, with modifiers 4, the payload is "1 65 0 1 4".
  return Send("key", 0, payload);
}

void EditorHelperBackend::SetZoom(float scale)
{
  // Hundredths, as an integer: no locale can change how it reads.
  std::lock_guard<std::mutex> lock(mWriteMutex);
  // Rounded to whole hundredths: 1.25 gives "125" and 1.333 gives "133". The text is stored even
  // when the send fails, because ReplaceHelperLocked sends it to a new helper.
  mZoomPayload = std::to_string(static_cast<int>(scale * 100.f + 0.5f));
  SendLocked("zoom", 0, *mZoomPayload);
}

bool EditorHelperBackend::SetClipboardText(const std::string& text)
{
  return Send("clip-set", 0, text);
}

// Unlike EvaluateJavaScript, an id is always registered. The wrapper turns a null result (failure,
// closing, a dropped request) into an empty string, so onText never sees null.
void EditorHelperBackend::RequestClipboardText(ClipboardResult onText)
{
  uint64_t id = 0;
  {
    std::lock_guard<std::mutex> lock(mResultMutex);
    id = mNextId++;
    mPendingResults.emplace(id, [onText = std::move(onText)](const char* text)
                            { onText(text ? std::string(text) : std::string()); });
  }
  // Send fails when there is no helper or the queue refuses the frame; the id is then failed at
  // once, and onText gets an empty string.
  if (!Send("clip-get", id, std::string()))
    FailResults({id});
}

// The command is stored before it is sent, so a replacement helper shows the same page even when
// this send fails. Marking the page not ready hands back the ids of scripts the outbox drops, and
// those are failed once the lock is released.
void EditorHelperBackend::LoadPage(const char* command, const std::string& payload)
{
  std::vector<uint64_t> dropped;
  {
    std::lock_guard<std::mutex> lock(mWriteMutex);
    mPageCommand = std::make_pair(std::string(command), payload);
    mOutbox.SetPageReady(false, &dropped);
    SendLocked(command, 0, payload);
  }
  FailResults(dropped);
}

void EditorHelperBackend::LoadHTML(const std::string& html)
{
  LoadPage("html", html);
}

void EditorHelperBackend::LoadURL(const std::string& url)
{
  // The helper shows nothing but the page's own file: a URL is never loaded.
  (void)url;
}

void EditorHelperBackend::LoadFile(const std::string& path)
{
  LoadPage("file", path);
}

void EditorHelperBackend::LoadPageText(const std::string& html)
{
  LoadPage("page", html);
}

// mWidth and mHeight change only for positive sizes and go on a new helper's command line. The
// size command and mSizePayload, which a replacement gets after its page command, take w and h as
// given, for example "800 600".
void EditorHelperBackend::SetBounds(int x, int y, int w, int h, float scale)
{
  (void)x;
  (void)y;
  (void)scale;
  std::lock_guard<std::mutex> lock(mWriteMutex);
  if (w > 0 && h > 0)
  {
    mWidth = w;
    mHeight = h;
  }
  mSizePayload = std::to_string(w) + " " + std::to_string(h);
  SendLocked("size", 0, *mSizePayload);
}

// The whole map is swapped out under the lock, so callbacks registered while these run land in the
// fresh map and are not failed here.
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

// Runs on Pump's thread with only the read lock held. Lines that are not JSON objects, and events
// with unknown names, including dialog answers, are ignored.
void EditorHelperBackend::HandleLine(const std::string& line)
{
  const nlohmann::json j = ParseJson(line);
  if (j.is_discarded() || !j.is_object())
    return;
  // An object with a msg key goes to the view as the whole raw line, not just the msg value; msg
  // wins when ev is present too.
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
    {
      std::lock_guard<std::mutex> lock(mWriteMutex);
      // The flush runs before OnWebContentLoaded, so what waited for the load is written ahead of
      // anything the view sends in response.
      mOutbox.SetPageReady(true);
      FlushLocked();
    }
    mView.OnWebContentLoaded();
  }
  else if (name == "loaded-other")
  {
    // Our own HTML text (the error page): it runs scripts, but it is not the
    // page, which alone gets the state.
    std::lock_guard<std::mutex> lock(mWriteMutex);
    mOutbox.SetPageReady(true);
    FlushLocked();
  }
  else if (name == "pong")
  {
    std::lock_guard<std::mutex> lock(mWriteMutex);
    // Clearing mPingSentAt stops the kUnresponsiveMs clock; mLastHeard was updated when this line
    // was read, so the next ping waits a full kPingIntervalMs.
    mPingSentAt.reset();
  }
  else if (name == "quit")
  {
    auto code = j.find("code");
    std::lock_guard<std::mutex> lock(mWriteMutex);
    // Only an integer code of exactly 0 counts. A code of 1, or no code, means a later end of
    // output is treated as a crash and the helper is replaced.
    mQuitByItself = code != j.end() && code->is_number_integer() && code->get<int>() == 0;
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
    // Only unsigned numbers are matched. A result for an id that is not pending (already failed,
    // or 0, which is never registered) is ignored.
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
    // A missing value, null or any other non-string value reaches the callback as nullptr.
    if (value != j.end() && value->is_string())
      cb(value->get_ref<const std::string&>().c_str());
    else
      cb(nullptr);
  }
}

// Makes at most 64 reads of 64 KiB each (4 MiB) per call; anything beyond that waits in the socket
// for the next Pump. Returns true on end of output (recv gives 0) or on any error other than
// EAGAIN or EWOULDBLOCK. mLines is fed without mWriteMutex because the caller holds the read lock.
bool EditorHelperBackend::ReadAvailable()
{
  bool ended = false;
  bool heard = false;
  char buf[65536];
  for (int rounds = 0; rounds < 64; ++rounds)
  {
    const ssize_t n = ::recv(mFd, buf, sizeof(buf), MSG_DONTWAIT);
    if (n > 0)
    {
      mLines.Feed(buf, static_cast<size_t>(n));
      heard = true;
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
      ended = true;
    break;
  }
  if (heard || ended)
  {
    std::lock_guard<std::mutex> lock(mWriteMutex);
    if (heard)
    {
      mHeardAny = true;
      mLastHeard = Clock::now();
    }
    if (ended && !mGivenUp)
    {
      mEnded = true;
      mAlive.store(false);
    }
  }
  return ended;
}

// With try_to_lock, a Pump that finds the read lock held by another thread (a dialog's wait or
// another Pump) returns at once instead of waiting; the lines set aside meanwhile are handled on a
// later Pump. mFd below 0 means Open never succeeded.
void EditorHelperBackend::Pump()
{
  std::unique_lock<std::recursive_mutex> readLock(mReadMutex, std::try_to_lock);
  if (!readLock.owns_lock() || mFd < 0)
    return;
  // After giving up there is no reading, but lines already buffered or deferred are still
  // dispatched.
  bool hasSocket = false;
  {
    std::lock_guard<std::mutex> lock(mWriteMutex);
    hasSocket = !mGivenUp;
  }
  if (hasSocket)
    ReadAvailable();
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
    // HandleLine may call RunDialog, which reads more and appends to mDeferredLines; this loop
    // takes those lines too before it returns.
    HandleLine(line);
  }
  // False is passed because ReadAvailable already recorded an end of output in mEnded, which
  // WatchHelper reads.
  WatchHelper(false);
}

// The branches are tested in order, and at most one acts per call: its own quit, an ended helper,
// the start limit, no answer, then a ping. A helper last heard at 0 ms is pinged by the first Pump
// after 2000 ms; if no pong clears mPingSentAt, it is replaced by the first Pump more than 20000
// ms after the ping.
void EditorHelperBackend::WatchHelper(bool ended)
{
  std::vector<uint64_t> dropped;
  bool failAll = false;
  {
    std::lock_guard<std::mutex> lock(mWriteMutex);
    if (mClosed || mGivenUp || mPid.load() <= 0)
      return;
    // The flush runs on every Pump, even when nothing was read; a failed flush sets mEnded, which
    // the next line picks up.
    FlushLocked();
    ended = ended || mEnded;
    const auto now = Clock::now();
    if (ended && mQuitByItself)
    {
      // It left because the host's window went: the editor is closing.
      PlatformLog::Write("EditorHelper: helper %d ended by its own choice (its window went)", mPid.load());
      // No new helper is started: the backend is given up as in Close, but mClosed stays false, so
      // later sends are refused through mGivenUp.
      HelperReaper::Instance().Adopt(mPid.exchange(-1), std::chrono::milliseconds(kQuitGraceMs));
      mOutbox.Clear(&dropped);
      ParkDescriptorLocked();
      mGivenUp = true;
      failAll = true;
    }
    else if (ended)
    {
      ReplaceHelperLocked("ended");
      failAll = true;
    }
    else if (!mHeardAny && Older(mSpawnedAt, kStartLimitMs, now))
    {
      ReplaceHelperLocked("said nothing within 60 s of its start");
      failAll = true;
    }
    else if (mPingSentAt && Older(*mPingSentAt, kUnresponsiveMs, now))
    {
      ReplaceHelperLocked("did not answer for 20 s");
      failAll = true;
    }
    else if (mHeardAny && !mPingSentAt && Older(mLastHeard, kPingIntervalMs, now))
    {
      // SendLocked returns false when the queue refuses the ping; mPingSentAt then stays empty,
      // and the next Pump tries again.
      if (SendLocked("ping", 0, std::string()))
        mPingSentAt = now;
    }
  }
  if (failAll)
  {
    // The old page and what it was asked are gone.
    FailResults(dropped);
    FailPendingResults();
  }
}

// Called with mWriteMutex held from WatchHelper, which fails every result afterwards. The line
// reader is reset so a partial line from the old helper cannot join the new helper's first line.
// Nothing in this file lowers mReplacements: with kMaxReplacements 3, the fourth ending finds 3
// and gives up.
void EditorHelperBackend::ReplaceHelperLocked(const char* why)
{
  const pid_t old = mPid.exchange(-1);
  mAlive.store(false);
  // It ended, or will not answer: no grace.
  HelperReaper::Instance().Adopt(old, std::chrono::milliseconds(0));
  mOutbox.Clear();
  mLines = PipeLineReader();
  if (mReplacements.load() >= kMaxReplacements)
  {
    PlatformLog::Write("EditorHelper: helper %d %s; it was replaced %d times already: the editor stays empty until it "
                       "is opened again",
                       old, why, kMaxReplacements);
    ParkDescriptorLocked();
    mGivenUp = true;
    return;
  }
  mReplacements.fetch_add(1);
  if (!SpawnLocked())
  {
    PlatformLog::Write("EditorHelper: helper %d %s; no new helper could be started (%s)", old, why,
                       mHelperPath.c_str());
    ParkDescriptorLocked();
    mGivenUp = true;
    return;
  }
  PlatformLog::Write("EditorHelper: helper %d %s; helper %d started in its place (%d of at most %d)", old, why,
                     mPid.load(), mReplacements.load(), kMaxReplacements);
  // The new helper shows the same page at the same size; the page's state
  // follows its load.
  mOutbox.SetPageReady(false);
  // The stored page, size and zoom go out in that order to the new helper, each remembered even if
  // its first send failed.
  if (mPageCommand)
    SendLocked(mPageCommand->first, 0, mPageCommand->second);
  if (mSizePayload)
    SendLocked("size", 0, *mSizePayload);
  if (mZoomPayload)
    SendLocked("zoom", 0, *mZoomPayload);
}

// Holds mReadMutex for the whole wait; being recursive, it can also be taken inside a handler that
// Pump on this thread is running. poll wakes at least every kDialogPollMs (50 ms), so the loop
// notices mAlive turning false within about that time. Every line that is not this dialog's answer
// is deferred, in arrival order, for Pump.
bool EditorHelperBackend::RunDialog(const std::string& request, std::string& chosen)
{
  uint64_t id = 0;
  {
    std::lock_guard<std::mutex> lock(mResultMutex);
    // The id comes from the same counter as scripts, but no callback is registered for it.
    id = mNextId++;
  }
  // The read lock for the whole wait: an idle tick on another thread leaves
  // the lines alone meanwhile.
  std::lock_guard<std::recursive_mutex> readLock(mReadMutex);
  {
    std::lock_guard<std::mutex> lock(mWriteMutex);
    // mEnded true means the helper's output has ended and no replacement is running yet, so no
    // answer could come.
    if (mFd < 0 || mEnded || !SendLocked(EditorHelperDialogs::kCommand, id, request))
      return false;
  }
  char buf[65536];
  for (;;)
  {
    if (!mAlive.load())
      return false; // stopped: the editor closed, or the helper ended
    bool pendingOut = false;
    {
      std::lock_guard<std::mutex> lock(mWriteMutex);
      if (mClosed || mGivenUp)
        return false;
      FlushLocked();
      pendingOut = !mOutbox.Empty();
    }
    // POLLOUT is asked for only while frames wait; a writable socket would otherwise wake poll at
    // once on every round.
    pollfd p{mFd, static_cast<short>(POLLIN | (pendingOut ? POLLOUT : 0)), 0};
    const int ready = ::poll(&p, 1, kDialogPollMs);
    if (ready < 0 && errno != EINTR)
      return false;
    // A wake-up for writing alone loops back to flush again; hang-up and error fall through to
    // recv, which then reports the end.
    if (ready <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
      continue;
    bool ended = false;
    // One read per wake-up; the loop then flushes and polls again.
    const ssize_t n = ::recv(mFd, buf, sizeof(buf), MSG_DONTWAIT);
    if (n > 0)
    {
      mLines.Feed(buf, static_cast<size_t>(n));
      std::lock_guard<std::mutex> lock(mWriteMutex);
      mHeardAny = true;
      mLastHeard = Clock::now();
    }
    else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
      ended = true;
    std::string line;
    while (mLines.Next(line))
    {
      uint64_t answerId = 0;
      std::optional<std::string> path;
      if (EditorHelperDialogs::ParseAnswer(line, answerId, path) && answerId == id)
      {
        // An empty path, a relative path or one holding NUL has come back as no path, so the
        // dialog counts as cancelled.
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
      // scripts still waiting and starts a new helper.
      std::lock_guard<std::mutex> lock(mWriteMutex);
      if (!mGivenUp)
      {
        mEnded = true;
        mAlive.store(false);
      }
      return false;
    }
  }
}

} // namespace iplug
