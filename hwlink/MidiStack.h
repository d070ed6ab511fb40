#pragma once
// MidiStack: a few log lines about the machine's MIDI stack, written once per
// process when the first plug-in object is built. They only help to find out
// why a MIDI port cannot be opened; nothing reads them back. Every probe is
// guarded: a missing file or a failing call gives its own line (or none) and
// never stops the caller. No subprocess is started and every file read is
// bounded.
//
// Lines, in this order (each begins with "MidiStack: "):
//   kernel release (uname), /dev/snd/seq, /proc/asound/version, the ALSA
//   sequencer clients (/proc/asound/seq/clients), RtMidi's version and the
//   APIs it was compiled with.
//
// Threads: UI thread, inside the constructor (the one-time guard is thread-safe).

#include <functional>
#include <string>
#include <vector>

namespace odl::hwlink
{

class MidiStack
{
public:
  static constexpr size_t kMaxFileBytes = 65536;
  static constexpr int kMaxClientLines = 32;

  // Where the probes look; tests point them elsewhere.
  struct Probes
  {
    std::string seqDevice = "/dev/snd/seq";
    std::string asoundVersion = "/proc/asound/version";
    std::string seqClients = "/proc/asound/seq/clients";
    // The kernel release; false when it cannot be read.
    std::function<bool(std::string&)> kernelRelease;
  };

  // The lines for these probes (the default probes: the real machine).
  static std::vector<std::string> Lines(const Probes& probes);
  static std::vector<std::string> Lines();

  // Passes the lines to `log` the first time it is called in this process;
  // later calls write nothing. True when this call wrote them.
  static bool LogOncePerProcess(const std::function<void(const std::string&)>& log);

  // At most `limit` bytes of a file; false when it cannot be opened or read.
  static bool ReadBounded(const std::string& path, size_t limit, std::string& out);
};

} // namespace odl::hwlink
