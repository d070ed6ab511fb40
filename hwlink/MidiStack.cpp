/*
 * Builds the MIDI-stack diagnostic lines from the kernel release, the sequencer device node, the
 * ALSA version and client files, and RtMidi's compiled APIs. Each probe has its own helper, which
 * turns that probe's failure into a line instead of an error. Lines runs the probes in a fixed
 * order over a Probes set, so tests can point the paths and the release getter elsewhere.
 * LogOncePerProcess hands the default set's lines to a log callback behind a process-wide once
 * flag. File contents go through ReadBounded, which caps each read, and through Printable before
 * they are logged.
 */
#include "hwlink/MidiStack.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <RtMidi.h>

namespace odl::hwlink
{

namespace
{
constexpr char kPrefix[] = "MidiStack: ";

// Every line carries the same prefix, so the lines can be picked out of a shared log.
std::string Line(const std::string& text)
{
  return kPrefix + text;
}

bool UnameRelease(std::string& out)
{
  utsname u{};
  if (::uname(&u) != 0)
    return false;
  out = u.release;
  return true;
}

std::string TrimLine(std::string s)
{
  // Strips line ends, blanks and tabs from the end, but only blanks and tabs from the front: "
  // Client 0\r\n" becomes "Client 0".
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
    s.pop_back();
  size_t start = 0;
  while (start < s.size() && (s[start] == ' ' || s[start] == '\t'))
    ++start;
  return s.substr(start);
}

// Control bytes (a corrupt /proc file, a client name) never reach the log.
std::string Printable(const std::string& s)
{
  std::string out;
  out.reserve(s.size());
  // Bytes below 0x20 and 0x7F become '?', while bytes from 0x80 up pass through unchanged: "a\tb"
  // is logged as "a?b".
  for (char c : s)
    out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  return out;
}

std::string SeqDeviceLine(const std::string& path)
{
  struct stat st
  {
  };
  // The checks run from missing, to the wrong kind of file, to no access for this process's user;
  // the errno shown is the one access set.
  if (::stat(path.c_str(), &st) != 0)
    return Line(path + ": not present (no ALSA sequencer)");
  if (!S_ISCHR(st.st_mode))
    return Line(path + ": present but not a character device");
  if (::access(path.c_str(), R_OK | W_OK) != 0)
    return Line(path + ": present, no read/write access for this user (err=" + std::to_string(errno) + ")");
  return Line(path + ": present, readable and writable");
}

void AddClientLines(const std::string& path, std::vector<std::string>& lines)
{
  std::string text;
  if (!MidiStack::ReadBounded(path, MidiStack::kMaxFileBytes, text))
  {
    lines.push_back(Line(path + ": not present (sequencer module not loaded)"));
    return;
  }
  // clients counts every trimmed line that begins with "Client "; listed stops at kMaxClientLines,
  // so 40 clients give 32 lines plus "8 more clients not listed".
  int clients = 0, listed = 0;
  size_t pos = 0;
  while (pos < text.size())
  {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos)
      end = text.size();
    const std::string line = TrimLine(text.substr(pos, end - pos));
    // Steps past the newline; on a last line without one, pos goes past the end and the loop
    // stops.
    pos = end + 1;
    if (line.rfind("Client ", 0) != 0)
      continue;
    ++clients;
    if (listed < MidiStack::kMaxClientLines)
    {
      lines.push_back(Line("seq " + Printable(line)));
      ++listed;
    }
  }
  if (clients == 0)
    lines.push_back(Line("ALSA sequencer: no clients listed"));
  else if (clients > listed)
    lines.push_back(Line("ALSA sequencer: " + std::to_string(clients - listed) + " more clients not listed"));
}

std::string RtMidiLine()
{
  std::vector<RtMidi::Api> apis;
  RtMidi::getCompiledApi(apis);
  std::string names;
  for (RtMidi::Api api : apis)
  {
    if (!names.empty())
      names += ", ";
    names += RtMidi::getApiName(api);
  }
  return Line("RtMidi " + RtMidi::getVersion() + ", compiled APIs: " + (names.empty() ? "(none)" : names));
}
} // namespace

bool MidiStack::ReadBounded(const std::string& path, size_t limit, std::string& out)
{
  out.clear();
  // Non-blocking: a FIFO put in the way can never hold up the constructor.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0)
    return false;
  struct stat st
  {
  };
  // Only regular files are read, so a device node or directory at the path fails here rather than
  // in read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
  {
    ::close(fd);
    return false;
  }
  char buf[4096];
  bool ok = true;
  // Reads until EOF or until `limit` bytes are held, each read asking for no more than the room
  // left; reaching the limit returns true with the text cut there.
  while (out.size() < limit)
  {
    const size_t want = std::min(sizeof(buf), limit - out.size());
    const ssize_t n = ::read(fd, buf, want);
    if (n > 0)
      out.append(buf, static_cast<size_t>(n));
    else if (n < 0 && errno == EINTR)
      continue;
    else
    {
      // A zero read is EOF and keeps ok true; any read error other than EINTR returns false and
      // leaves the partial text in out.
      ok = n == 0;
      break;
    }
  }
  ::close(fd);
  return ok;
}

std::vector<std::string> MidiStack::Lines(const Probes& probes)
{
  std::vector<std::string> lines;
  std::string release;
  // An injected release getter replaces uname, so tests can fix or fail this line.
  const bool haveRelease = probes.kernelRelease ? probes.kernelRelease(release) : UnameRelease(release);
  lines.push_back(haveRelease ? Line("Linux kernel " + Printable(release)) : Line("kernel release unknown"));
  lines.push_back(SeqDeviceLine(probes.seqDevice));
  std::string version;
  // At most 1024 bytes are read and only the first line is logged, trimmed; a file that is empty
  // or holds only blanks counts as not present.
  if (ReadBounded(probes.asoundVersion, 1024, version) && !TrimLine(version).empty())
    lines.push_back(Line("ALSA driver: " + Printable(TrimLine(version.substr(0, version.find('\n'))))));
  else
    lines.push_back(Line(probes.asoundVersion + ": not present (no ALSA driver)"));
  AddClientLines(probes.seqClients, lines);
  lines.push_back(RtMidiLine());
  return lines;
}

std::vector<std::string> MidiStack::Lines()
{
  return Lines(Probes());
}

bool MidiStack::LogOncePerProcess(const std::function<void(const std::string&)>& log)
{
  // The flag is static, so one flag is shared by every caller in the process, on any thread.
  static std::once_flag once;
  bool wrote = false;
  std::call_once(once,
                 [&]
                 {
                   wrote = true;
                   // Catching inside the lambda lets call_once finish normally, so the flag is set
                   // and a later call never retries; lines already passed to log stay written, and
                   // wrote is still true.
                   try
                   {
                     for (const auto& line : Lines())
                       log(line);
                   }
                   catch (...)
                   {
                     // A probe that throws (an allocation failing) only costs its lines.
                   }
                 });
  return wrote;
}

} // namespace odl::hwlink
