#pragma once
// HelperOutbox: what the plug-in has for its editor helper and has not yet
// written into the helper's socket. Nothing that sends to the helper ever
// waits for it: a send only queues here, and the queue is written out as far
// as the socket takes it, without blocking, by whoever comes next (the send
// itself, the idle tick, the run loop's socket event).
//
// Three kinds of entries, written in this order of precedence:
//  - the frame being written (a frame is always finished before another
//    starts: the stream is framed);
//  - commands for the helper (load the page, size, zoom, keys, clipboard,
//    dialogs, ping, quit), in order;
//  - scripts for the page, in order, and only while the page is ready (the
//    helper said that it has loaded): before that the page's functions do
//    not exist yet.
// A script with a key (a parameter's value, a meter) replaces the unwritten
// script with the same key, and takes its place at the end of the queue: the
// newest value wins, and a value never overtakes a message queued after the
// one it replaced. Keyed scripts are kept while the page is not ready. Every
// other entry must not be lost; together they may hold at most
// kOrderedBudgetBytes, and a push beyond that is refused.
//
// Threads: none of its own; the owner serialises every call.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace iplug
{

class HelperOutbox
{
public:
  static constexpr size_t kOrderedBudgetBytes = 16u << 20;

  // Writes up to size bytes; returns how many it took (0: none now, the
  // socket is full) or a negative number when the peer is gone.
  using Writer = std::function<ssize_t(const char* data, size_t size)>;
  enum class FlushResult
  {
    Empty,   // everything that may go is written
    Blocked, // the socket took what it could; the rest waits
    Failed   // the peer is gone
  };

  // False (and nothing queued) when the budget would be exceeded.
  bool PushCommand(std::string frame);
  // key 0: an ordered script; resultId: the result it asks for (0: none; a
  // keyed script asks for none).
  // False (and nothing queued) when the budget would be exceeded, or when an
  // ordered script comes while the page is not ready (the page it was meant
  // for is not there).
  bool PushScript(std::string frame, uint64_t key, uint64_t resultId);

  // A page begins loading (false) or has loaded (true). Going not ready drops
  // the ordered scripts that are not yet being written; their result ids are
  // added to `dropped`.
  void SetPageReady(bool ready, std::vector<uint64_t>* dropped = nullptr);
  bool PageReady() const { return mPageReady; }

  FlushResult Flush(const Writer& write);

  // Forgets everything, the frame being written included (a new helper, or
  // none). The result ids of the scripts that asked for one go to `dropped`.
  void Clear(std::vector<uint64_t>* dropped = nullptr);
  // Forgets every script that is not yet being written, keeping the commands.
  void DropScripts(std::vector<uint64_t>* dropped = nullptr);
  // Forgets every command and script not yet being written; a frame partly
  // written stays, so that the stream can end in step.
  void DropQueued(std::vector<uint64_t>* dropped = nullptr);

  bool Empty() const;
  size_t OrderedBytes() const { return mOrderedBytes; }

private:
  struct Script
  {
    std::string frame;
    uint64_t key = 0;
    uint64_t resultId = 0;
  };
  bool Next();

  std::string mInFlight;
  size_t mInFlightPos = 0;
  std::deque<std::string> mCommands;
  std::list<Script> mScripts;
  std::unordered_map<uint64_t, std::list<Script>::iterator> mByKey;
  size_t mOrderedBytes = 0; // commands and ordered scripts not yet started
  bool mPageReady = false;
};

} // namespace iplug
