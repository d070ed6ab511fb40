#pragma once
// CallbackGuard: keeps exceptions out of the C libraries that call us (GTK,
// GLib, WebKitGTK). An exception cannot unwind through their frames: the
// program dies (abort, or SIGSEGV as the unwinder walks C frames). Every
// function such a library calls runs its body through Call or Run: anything
// thrown below is caught, reported and turned into the callback's answer for
// failure, so the program carries on. At most kMaxReportedFailures are
// reported per process, so a failure that repeats with every tick cannot
// flood the log.
//
// The thread of the callback (the GTK main thread). The report goes to the
// function given to SetReporter (the standalone program's log), else to
// standard error (the editor helper, whose standard error the plug-in keeps).

#include <atomic>
#include <exception>
#include <type_traits>

namespace iplug
{

class CallbackGuard
{
public:
  static constexpr int kMaxReportedFailures = 32;
  // Receives one line of text, without a line end.
  using Reporter = void (*)(const char* line);

  // Returns body() or, when it throws, onFailure.
  template <class Body>
  static std::invoke_result_t<Body> Call(const char* where, std::invoke_result_t<Body> onFailure, Body&& body) noexcept
  {
    try
    {
      return body();
    }
    catch (const std::exception& e)
    {
      Report(where, e.what());
    }
    catch (...)
    {
      Report(where, "unknown exception");
    }
    return onFailure;
  }

  // Runs body(), which returns nothing.
  template <class Body> static void Run(const char* where, Body&& body) noexcept
  {
    try
    {
      body();
    }
    catch (const std::exception& e)
    {
      Report(where, e.what());
    }
    catch (...)
    {
      Report(where, "unknown exception");
    }
  }

  // Once, before the main loop runs.
  static void SetReporter(Reporter reporter) noexcept;
  // Counts the failure and reports "<where>: caught <what>" while fewer than
  // kMaxReportedFailures were reported.
  static void Report(const char* where, const char* what) noexcept;
  // Failures caught in this process so far.
  static int Failures() { return sFailures.load(std::memory_order_relaxed); }

private:
  static std::atomic<int> sFailures;
  static std::atomic<Reporter> sReporter;
};

} // namespace iplug
