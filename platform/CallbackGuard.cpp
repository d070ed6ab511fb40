/*
 * Counts every caught failure and writes a line for the first kMaxReportedFailures, through the
 * set reporter or standard error.
 */
#include "platform/CallbackGuard.h"

#include <cstdio>

namespace iplug
{

std::atomic<int> CallbackGuard::sFailures{0};
std::atomic<CallbackGuard::Reporter> CallbackGuard::sReporter{nullptr};

void CallbackGuard::SetReporter(Reporter reporter) noexcept
{
  sReporter.store(reporter);
}

void CallbackGuard::Report(const char* where, const char* what) noexcept
{
  // Counting comes first, so Failures keeps counting past the limit; the 32nd report carries the
  // note that no more follow.
  const int seen = sFailures.fetch_add(1, std::memory_order_relaxed);
  if (seen >= kMaxReportedFailures)
    return;
  char line[512];
  std::snprintf(line, sizeof(line), "%s: caught %s%s", where ? where : "?", what ? what : "?",
                seen + 1 == kMaxReportedFailures ? " (further failures are not reported)" : "");
  try
  {
    if (const Reporter reporter = sReporter.load())
      reporter(line);
    else
      std::fprintf(stderr, "%s\n", line);
  }
  catch (...)
  {
    // A report that cannot be written never stops the program.
  }
}

} // namespace iplug
