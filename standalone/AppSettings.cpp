/*
 * Reads and writes the program's settings file. Read checks that the file exists, loads its bytes
 * whole, parses them into a map of sections to keys to values, then fills each field through Text
 * (for names) or Number (for range-checked whole numbers). Write formats every field into one text
 * in a fixed order and hands it to the file writer in a single call.
 */
#include "standalone/AppSettings.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <sstream>
#include <system_error>
#include <vector>

#include "core/FileAccess.h"
#include "core/Logger.h"

namespace odl::app
{

namespace
{
using Sections = std::map<std::string, std::map<std::string, std::string>>;

// Strips spaces, tabs and carriage returns from both ends; a line of only these gives the empty
// string, e.g. "  x \t" gives "x".
std::string Trim(const std::string& s)
{
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos)
    return {};
  const size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Values keep inner tabs (merged MIDI input names are TAB-separated): only
// the line end and the spaces around "=" go.
Sections Parse(std::istream& in)
{
  Sections out;
  std::string line, section;
  while (std::getline(in, line))
  {
    // A file with CRLF line ends keeps a '\r' after getline; dropping it keeps it out of the last
    // value.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#')
      continue;
    // A header must be the whole trimmed line; keys met before any header go under the empty
    // section name.
    if (t.front() == '[' && t.back() == ']')
    {
      section = t.substr(1, t.size() - 2);
      continue;
    }
    // The split uses the untrimmed line at the first '=', so a key cannot hold '=' but a value
    // can.
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    // Only leading spaces go; leading tabs and all trailing characters stay in the value.
    std::string value = line.substr(eq + 1);
    while (!value.empty() && value.front() == ' ')
      value.erase(0, 1);
    // A key repeated in one section keeps the value of its last line.
    out[section][Trim(line.substr(0, eq))] = value;
  }
  return out;
}

// A key present with an empty value returns the empty string, not `missing`.
std::string Text(const Sections& s, const char* section, const char* key, const char* missing)
{
  auto sec = s.find(section);
  if (sec == s.end())
    return missing;
  auto it = sec->second.find(key);
  return it == sec->second.end() ? missing : it->second;
}

// The key's number when it is a whole number in min..max; the fallback when
// the key is missing or empty, and the fallback with a log line for any
// other text.
int Number(const Sections& s, const char* section, const char* key, int fallback, int min, int max)
{
  const std::string t = Trim(Text(s, section, key, ""));
  if (t.empty())
    return fallback;
  int v = 0;
  // from_chars must consume the whole text, so "12abc" or "+5" fail; a number too large for int
  // fails with result_out_of_range. Example: buffer=20000 is above 8192, so 512 is used and
  // logged.
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec == std::errc() && r.ptr == t.data() + t.size() && v >= min && v <= max)
    return v;
  // At most 32 bytes of the bad text reach the log, passed through SanitizeUtf8 first.
  Logger::Instance().Log("Settings: [%s] %s=%s is not a number in %d..%d, using %d", section, key,
                         SanitizeUtf8(t.substr(0, 32)).c_str(), min, max, fallback);
  return fallback;
}
} // namespace

bool AppSettings::Read(const std::filesystem::path& path)
{
  std::error_code ec;
  if (!std::filesystem::exists(path, ec))
    return false;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFileBytes(path, bytes, error))
  {
    Logger::Instance().Log("Settings: not read (%s)", error.c_str());
    return false;
  }
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  const Sections s = Parse(in);
  // Fallbacks come from a default record, not the current fields: a bad number resets a key to its
  // default rather than keeping the earlier value.
  const AppSettings first;
  // Driver numbers 0..3 cover Pulse through Null.
  driverType = Number(s, "audio", "driver", first.driverType, 0, static_cast<int>(AudioDriverType::Null));
  audioInDev = Text(s, "audio", "indev", "Built-in Input");
  audioOutDev = Text(s, "audio", "outdev", "Built-in Output");
  in1 = Number(s, "audio", "in1", first.in1, 1, kMaxAudioChannel);
  in2 = Number(s, "audio", "in2", first.in2, 1, kMaxAudioChannel);
  out1 = Number(s, "audio", "out1", first.out1, 1, kMaxAudioChannel);
  out2 = Number(s, "audio", "out2", first.out2, 1, kMaxAudioChannel);
  bufferSize = Number(s, "audio", "buffer", first.bufferSize, kMinBufferSize, kMaxBufferSize);
  sampleRate = Number(s, "audio", "sr", first.sampleRate, kMinSampleRate, kMaxSampleRate);
  midiInDev = Text(s, "midi", "indev", "no input");
  midiOutDev = Text(s, "midi", "outdev", "no output");
  // Channels range 0..16.
  midiInChan = Number(s, "midi", "inchan", first.midiInChan, 0, 16);
  midiOutChan = Number(s, "midi", "outchan", first.midiOutChan, 0, 16);
  return true;
}

bool AppSettings::Write(const std::filesystem::path& path) const
{
  // A value never holds a line break (it would start a new key).
  auto clean = [](std::string v)
  {
    // Without this a name holding a line break would end its line, and the text after it would be
    // read back as a separate line.
    for (char& c : v)
      if (c == '\n' || c == '\r')
        c = ' ';
    return v;
  };
  std::ostringstream o;
  o << "[audio]\n"
    << "driver=" << driverType << "\n"
    << "indev=" << clean(audioInDev) << "\n"
    << "outdev=" << clean(audioOutDev) << "\n"
    << "in1=" << in1 << "\nin2=" << in2 << "\nout1=" << out1 << "\nout2=" << out2 << "\n"
    << "buffer=" << bufferSize << "\nsr=" << sampleRate << "\n"
    << "[midi]\n"
    << "indev=" << clean(midiInDev) << "\n"
    << "outdev=" << clean(midiOutDev) << "\n"
    << "inchan=" << midiInChan << "\noutchan=" << midiOutChan << "\n";
  // The program's one file writer: a temporary file renamed over the old
  // one, a read-only file refused.
  const std::string text = o.str();
  std::string error;
  if (WriteBytesToFile(path, text.data(), text.size(), error))
    return true;
  Logger::Instance().Log("Settings: %s", error.c_str());
  return false;
}

} // namespace odl::app
