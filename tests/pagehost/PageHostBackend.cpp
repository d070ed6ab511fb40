/*
 * Carries a web view's traffic over the process's standard streams. Commands leave as encoded
 * frames on stdout. stdin is drained without blocking into a line splitter, and HandleLine
 * dispatches each JSON line to the view, the query function or a waiting script callback. Open
 * must run first, because it makes stdin non-blocking for Pump. Script callbacks are matched to
 * results by id through mResults. Key events and clipboard text are kept under mHostMutex and
 * reported in query answers. Either stream ending sets mEnded.
 */
#include "PageHostBackend.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/PipeFrameReader.h"

namespace odl::pagehost
{

PageHostBackend::PageHostBackend(iplug::IWebView& view, QueryFunc query)
    : mView(view)
    , mQuery(std::move(query))
{
}

// Only the size is used; stdin becomes non-blocking so that Pump's reads return at once when
// nothing waits.
bool PageHostBackend::Open(void* parent, int x, int y, int w, int h, float scale)
{
  (void)parent;
  (void)x;
  (void)y;
  (void)scale;
  const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
  ::fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK);
  SetBounds(0, 0, w, h, 1.f);
  return true;
}

void PageHostBackend::Close()
{
  Send("quit", 0, std::string());
}

void PageHostBackend::SetBounds(int x, int y, int w, int h, float scale)
{
  (void)x;
  (void)y;
  (void)scale;
  Send("size", 0, std::to_string(w) + " " + std::to_string(h));
}

// write may take fewer bytes than asked, so this loops. An interrupted write retries, while any
// other failure or a zero write marks the link ended and drops the rest of the frame. The mutex
// keeps frames from different threads from interleaving.
void PageHostBackend::Send(const std::string& name, uint64_t id, const std::string& payload)
{
  const std::string bytes = iplug::PipeFrameReader::Encode(name, id, payload);
  std::lock_guard<std::mutex> lock(mWriteMutex);
  size_t done = 0;
  while (done < bytes.size())
  {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n > 0)
      done += static_cast<size_t>(n);
    else if (n < 0 && errno == EINTR)
      continue;
    else
    {
      mEnded.store(true);
      return;
    }
  }
}

// Without a callback the id stays 0 and nothing is registered; ids handed out start at 1, so a
// result carrying 0 finds no entry and HandleLine ignores it.
void PageHostBackend::EvaluateJavaScript(const std::string& script, ScriptResult onResult)
{
  uint64_t id = 0;
  if (onResult)
  {
    std::lock_guard<std::mutex> lock(mResultMutex);
    id = mNextId++;
    mResults.emplace(id, std::move(onResult));
  }
  Send("eval", id, script);
}

void PageHostBackend::HandleLine(const std::string& line)
{
  // Parsed without exceptions: malformed input yields a discarded value, which is not an object
  // and is skipped.
  const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
  if (!j.is_object())
    return;
  if (j.contains("msg"))
  {
    // The raw line is passed on, not a re-serialized copy.
    mView.OnMessageFromWebView(line.c_str());
    return;
  }
  const std::string ev = j.value("ev", std::string());
  if (ev == "loaded")
    mView.OnWebContentLoaded();
  else if (ev == "query")
  {
    // A missing query function, or output that is not a JSON object, gives an empty object that
    // still receives the host keys and clipboard; the reply carries the query's id, or 0.
    nlohmann::json info = nlohmann::json::parse(mQuery ? mQuery() : std::string("{}"), nullptr, false);
    if (!info.is_object())
      info = nlohmann::json::object();
    {
      std::lock_guard<std::mutex> lock(mHostMutex);
      info["hostKeys"] = mHostKeys;
      info["clipboard"] = mClipboard;
    }
    Send("info", j.value("id", uint64_t{0}), info.dump());
  }
  else if (ev == "result")
  {
    ScriptResult cb;
    {
      std::lock_guard<std::mutex> lock(mResultMutex);
      auto it = mResults.find(j.value("id", uint64_t{0}));
      if (it == mResults.end())
        return;
      cb = std::move(it->second);
      mResults.erase(it);
    }
    auto v = j.find("value");
    // The callback runs after the lock is released, so it may itself evaluate script without
    // deadlocking; it receives null when "value" is absent or not a string.
    cb(v != j.end() && v->is_string() ? v->get_ref<const std::string&>().c_str() : nullptr);
  }
}

bool PageHostBackend::SendHostKey(const iplug::HostKeyEvent& key)
{
  std::lock_guard<std::mutex> lock(mHostMutex);
  // Nothing in this class clears the key events, so every query reports all of them since
  // construction.
  mHostKeys.push_back({{"down", key.down},
                       {"vk", key.vk},
                       {"extended", key.extended},
                       {"repeat", key.repeat},
                       {"modifiers", key.modifiers}});
  return true;
}

bool PageHostBackend::SetClipboardText(const std::string& text)
{
  std::lock_guard<std::mutex> lock(mHostMutex);
  mClipboard = text;
  return true;
}

void PageHostBackend::RequestClipboardText(ClipboardResult onText)
{
  std::string text;
  {
    std::lock_guard<std::mutex> lock(mHostMutex);
    text = mClipboard;
  }
  // Answers at once, on the caller's thread, with the in-memory text.
  onText(text);
}

void PageHostBackend::Pump()
{
  // A concurrent second caller returns immediately instead of waiting for the first to finish.
  std::unique_lock<std::mutex> lock(mReadMutex, std::try_to_lock);
  if (!lock.owns_lock())
    return;
  char buf[65536];
  for (;;)
  {
    // Reads until nothing is left. A would-block error or end of input (0, which also sets mEnded)
    // stops the loop. The complete lines are handled afterwards, still under the read mutex.
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof(buf));
    if (n > 0)
    {
      mLines.Feed(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n == 0)
      mEnded.store(true);
    break;
  }
  std::string line;
  while (mLines.Next(line))
    HandleLine(line);
}

} // namespace odl::pagehost
