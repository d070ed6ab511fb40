#pragma once
// PlatformLog: how the platform layer writes a line into the program's log.
// The platform links no logger of its own; the program hands it one sink,
// once, before anything of the platform logs (the plug-in's constructor).
// Without a sink the lines go nowhere.
//
// Any thread. The sink must be safe to call from any thread and must stay
// valid for as long as the module is loaded.

namespace iplug
{

class PlatformLog
{
public:
  using Sink = void (*)(const char* line);

  static void SetSink(Sink sink);
  // printf-style; numbers in the C locale (the sink writes the text as it is).
  static void Write(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

} // namespace iplug
