#pragma once
// Vst3Guard: keeps exceptions inside the module. Every entry point a host (or
// its run loop) calls runs its body through Call: an exception thrown below it
// is caught, logged and turned into the entry point's answer for failure, so
// the host carries on. The log takes a bounded number of these lines per
// process: a failure that repeats with every block cannot flood it.
//
// Any thread. On the audio thread a caught exception has already allocated
// while unwinding; the log line is written there too, as the failure is
// exceptional and bounded.

#include <atomic>
#include <exception>
#include <type_traits>

namespace iplug
{

class Vst3Guard
{
public:
  static constexpr int kMaxLoggedFailures = 32;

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

  // Counts the failure and logs "<where>: caught <what>" while fewer than
  // kMaxLoggedFailures were logged.
  static void Report(const char* where, const char* what) noexcept;
  // Failures caught in this process so far.
  static int Failures() { return sFailures.load(std::memory_order_relaxed); }

private:
  static std::atomic<int> sFailures;
};

} // namespace iplug
