/*
 * Formats log lines and hands them to one sink, held atomically so that any thread may set it.
 */
#include "platform/PlatformLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace iplug
{

namespace
{
std::atomic<PlatformLog::Sink> gSink{nullptr};
} // namespace

void PlatformLog::SetSink(Sink sink)
{
  gSink.store(sink);
}

void PlatformLog::Write(const char* format, ...)
{
  const Sink sink = gSink.load();
  if (!sink)
    return;
  // Longer messages are cut to 1023 characters.
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  sink(line);
}

} // namespace iplug
