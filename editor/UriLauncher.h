#pragma once
// UriLauncher: opens a web link or a document with the desktop's URI handler
// (xdg-open). The URI travels as the program's one argument, never through a
// shell. Finished programs are reaped at the next launch.
//
// Openings are paced, as each starts a process and the page may ask for any
// number: at most kBurst at once, then one each kIntervalMs, and none while
// kMaxRunning started programs still run. One per plug-in instance (the
// pace is its page's); the started programs are the process's.
//
// Threads: the link thread (the page's messages).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace odl
{

class UriLauncher
{
public:
  static constexpr int kBurst = 4;
  static constexpr int64_t kIntervalMs = 1000;
  static constexpr size_t kMaxRunning = 8;

  enum class Outcome
  {
    Started,
    NotStarted, // the program could not be started
    TooMany     // refused by the pace; nothing was started
  };

  // A link the page may open: "https://..." or "http://..." (case-sensitive,
  // "http://" alone counts), with no control character anywhere.
  static bool IsAcceptedWebUrl(const std::string& url);
  // Starts program with the URI as its only argument, unpaced; false when it
  // could not be started. The program is looked up in PATH when it has no slash.
  static bool Start(const std::string& program, const std::string& uri);
  // The started programs, of any instance, that are still running.
  static size_t Running();

  // Start, paced.
  Outcome Open(const std::string& program, const std::string& uri);
  // Openings refused since the last one that was not (0 after a start).
  int RefusedInARow() const { return mRefusedInARow; }
  // The pace's clock in milliseconds (steady clock unless a test sets one).
  void SetClock(std::function<int64_t()> nowMs);

private:
  std::function<int64_t()> mNowMs;
  // Openings allowed now, up to kBurst; one more each kIntervalMs.
  double mCredit = kBurst;
  int64_t mCreditAtMs = 0;
  bool mClockRead = false;
  int mRefusedInARow = 0;
};

} // namespace odl
