#include "platform/vst3/Vst3Guard.h"

#include "core/Logger.h"

namespace iplug
{

std::atomic<int> Vst3Guard::sFailures{0};

void Vst3Guard::Report(const char* where, const char* what) noexcept
{
  const int seen = sFailures.fetch_add(1, std::memory_order_relaxed);
  if (seen >= kMaxLoggedFailures)
    return;
  try
  {
    ODL_LOG("%s: caught %s%s", where ? where : "?", what ? what : "?",
            seen + 1 == kMaxLoggedFailures ? " (further failures are not logged)" : "");
  }
  catch (...)
  {
    // A log that cannot be written never stops the program.
  }
}

} // namespace iplug
