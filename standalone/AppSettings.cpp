#include "standalone/AppSettings.h"

#include <charconv>
#include <fstream>
#include <map>
#include <sstream>

#include <unistd.h>

namespace odl::app
{

namespace
{
using Sections = std::map<std::string, std::map<std::string, std::string>>;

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
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#')
      continue;
    if (t.front() == '[' && t.back() == ']')
    {
      section = t.substr(1, t.size() - 2);
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    std::string value = line.substr(eq + 1);
    while (!value.empty() && value.front() == ' ')
      value.erase(0, 1);
    out[section][Trim(line.substr(0, eq))] = value;
  }
  return out;
}

std::string Text(const Sections& s, const char* section, const char* key, const char* missing)
{
  auto sec = s.find(section);
  if (sec == s.end())
    return missing;
  auto it = sec->second.find(key);
  return it == sec->second.end() ? missing : it->second;
}

int Number(const Sections& s, const char* section, const char* key, int missing)
{
  const std::string t = Text(s, section, key, "");
  int v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return (t.empty() || r.ec != std::errc()) ? missing : v;
}
} // namespace

bool AppSettings::Read(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  const Sections s = Parse(in);
  driverType = Number(s, "audio", "driver", 0);
  audioInDev = Text(s, "audio", "indev", "Built-in Input");
  audioOutDev = Text(s, "audio", "outdev", "Built-in Output");
  in1 = Number(s, "audio", "in1", 1);
  in2 = Number(s, "audio", "in2", 2);
  out1 = Number(s, "audio", "out1", 1);
  out2 = Number(s, "audio", "out2", 2);
  bufferSize = Number(s, "audio", "buffer", 512);
  sampleRate = Number(s, "audio", "sr", 44100);
  midiInDev = Text(s, "midi", "indev", "no input");
  midiOutDev = Text(s, "midi", "outdev", "no output");
  midiInChan = Number(s, "midi", "inchan", 0);
  midiOutChan = Number(s, "midi", "outchan", 0);
  return true;
}

bool AppSettings::Write(const std::filesystem::path& path) const
{
  // A value never holds a line break (it would start a new key).
  auto clean = [](std::string v)
  {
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
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  const std::filesystem::path tmp = path.string() + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << o.str();
    out.flush();
    if (!out)
    {
      out.close();
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  std::filesystem::rename(tmp, path, ec);
  if (ec)
  {
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

} // namespace odl::app
