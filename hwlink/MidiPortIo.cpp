/*
 * Wraps a MidiBackend input and output object for the hardware link, opening ports by name and
 * turning every backend exception into a log line and a "closed", false or empty result. Each
 * direction is a Side holding the backend object, the open port's name and a flag that mutes
 * repeated poll or send failure logs. Open resolves a name with FindPort and changes names only
 * through SetName, which updates the Side under mNameMutex and publishes the name to
 * HeldMks80PortNames. Ports of this program's own client are left out of both listing and
 * matching.
 */
#include "hwlink/MidiPortIo.h"

#include <exception>

#include "hwlink/HeldMks80PortNames.h"

namespace odl::hwlink
{

namespace
{
const char* Tag(bool input)
{
  return input ? "in" : "out";
}

const char* ObjectName(bool input)
{
  return input ? "RtMidiIn" : "RtMidiOut";
}

bool AllDigits(const std::string& s, size_t from, size_t to)
{
  if (from >= to)
    return false;
  for (size_t k = from; k < to; ++k)
    if (s[k] < '0' || s[k] > '9')
      return false;
  return true;
}
} // namespace

// A failed creation is only logged; that side then reports closed, lists nothing and refuses every
// open.
MidiPortIo::MidiPortIo(MidiBackend& backend, LogSink log)
    : mLog(log)
{
  mIn.input = true;
  mOut.input = false;
  try
  {
    mIn.object = backend.CreateInput(kClientName, kInputQueueLimit);
  }
  catch (const std::exception& e)
  {
    Log("MidiPortIo: RtMidiIn creation FAILED: %s", e.what());
  }
  catch (...)
  {
    Log("MidiPortIo: RtMidiIn creation FAILED (unknown exception)");
  }
  try
  {
    mOut.object = backend.CreateOutput(kClientName);
  }
  catch (const std::exception& e)
  {
    Log("MidiPortIo: RtMidiOut creation FAILED: %s", e.what());
  }
  catch (...)
  {
    Log("MidiPortIo: RtMidiOut creation FAILED (unknown exception)");
  }
}

MidiPortIo::~MidiPortIo()
{
  // Ports are closed first, which clears and publishes their names, before the backend objects are
  // released.
  CloseInput();
  CloseOutput();
  mOut.object.reset();
  mIn.object.reset();
}

void MidiPortIo::Log(const char* format, ...) const
{
  if (!mLog)
    return;
  va_list args;
  va_start(args, format);
  // The sink receives the live va_list, and va_end runs only after it returns.
  mLog(format, args);
  va_end(args);
}

std::string MidiPortIo::WithoutSequencerAddress(const std::string& name)
{
  // " <client>:<port>" at the end, both decimal.
  const size_t blank = name.rfind(' ');
  if (blank == std::string::npos)
    return name;
  const size_t colon = name.find(':', blank + 1);
  // Example: "Synth MIDI 1 20:0" gives "Synth MIDI 1"; "Synth 20:x" is returned unchanged.
  if (colon == std::string::npos || !AllDigits(name, blank + 1, colon) || !AllDigits(name, colon + 1, name.size()))
    return name;
  return name.substr(0, blank);
}

std::string MidiPortIo::MidiPortBaseName(const std::string& name)
{
  const std::string stripped = WithoutSequencerAddress(name);
  const size_t blank = stripped.rfind(' ');
  // A trailing number is dropped as well: "Synth MIDI 1 20:0" gives "Synth MIDI".
  if (blank == std::string::npos || !AllDigits(stripped, blank + 1, stripped.size()))
    return stripped;
  return stripped.substr(0, blank);
}

bool MidiPortIo::IsOwnPort(const std::string& name)
{
  const std::string prefix = std::string(kClientName) + ":";
  // Ports of this program's own client are named with kClientName followed by a colon.
  return name.compare(0, prefix.size(), prefix) == 0;
}

int32_t MidiPortIo::FindPort(MidiBackend::Port& port, const std::string& name)
{
  try
  {
    const unsigned count = port.PortCount();
    std::vector<std::string> names;
    names.reserve(count);
    for (unsigned k = 0; k < count; ++k)
      names.push_back(port.PortName(k));
    // An exact name match wins before any looser key is tried.
    for (unsigned k = 0; k < count; ++k)
      if (!IsOwnPort(names[k]) && names[k] == name)
        return static_cast<int32_t>(k);
    // Not present under that name: the same port at another address, then
    // the same port under another number. Only a unique match counts.
    using Key = std::string (*)(const std::string&);
    for (Key key : {Key(&WithoutSequencerAddress), Key(&MidiPortBaseName)})
    {
      const std::string wanted = key(name);
      int32_t found = -1;
      int matches = 0;
      for (unsigned k = 0; k < count; ++k)
      {
        if (!IsOwnPort(names[k]) && key(names[k]) == wanted)
        {
          found = static_cast<int32_t>(k);
          ++matches;
        }
      }
      if (matches == 1)
      {
        Log("MidiPortIo: '%s' not found, matched by base name -> port %d", name.c_str(), found);
        return found;
      }
      // When the address-free key matches several ports, the result is -1 at once and the
      // base-name key is not tried.
      if (matches > 1)
        return -1;
    }
    return -1;
  }
  catch (...)
  {
    // Any backend exception while listing counts as not found.
    return -1;
  }
}

void MidiPortIo::SetName(Side& side, const std::string& name)
{
  {
    // InputName and OutputName read side.name under this same mutex from other threads.
    std::lock_guard<std::mutex> lock(mNameMutex);
    side.name = name;
  }
  if (side.input)
    HeldMks80PortNames::SetInput(name);
  else
    HeldMks80PortNames::SetOutput(name);
}

bool MidiPortIo::IsOpen(const Side& side) const
{
  if (!side.object)
    return false;
  try
  {
    return side.object->IsOpen();
  }
  catch (...)
  {
    return false;
  }
}

bool MidiPortIo::Open(Side& side, const std::string& name)
{
  const char* tag = Tag(side.input);
  if (!side.object)
  {
    Log("MidiPortIo[%s]: open '%s' skipped (%s unavailable)", tag, name.c_str(), ObjectName(side.input));
    return false;
  }
  if (name.empty())
  {
    Close(side);
    return false;
  }
  // When the port is already open under this name, nothing is reopened.
  if (IsOpen(side) && side.name == name)
    return true;
  // Closing first clears the name, so a failed lookup leaves the side closed with no name.
  Close(side);
  const int32_t number = FindPort(*side.object, name);
  if (number < 0)
  {
    Log("MidiPortIo[%s]: open '%s' FAILED (port not found)", tag, name.c_str());
    return false;
  }
  try
  {
    side.object->Open(static_cast<unsigned>(number), name);
  }
  catch (const std::exception& e)
  {
    Log("MidiPortIo[%s]: open '%s' FAILED: %s (port busy? held by DAW/other app?)", tag, name.c_str(), e.what());
    SetName(side, std::string());
    return false;
  }
  catch (...)
  {
    Log("MidiPortIo[%s]: open '%s' FAILED (unknown exception)", tag, name.c_str());
    SetName(side, std::string());
    return false;
  }
  std::string actual;
  try
  {
    actual = side.object->PortName(static_cast<unsigned>(number));
  }
  catch (...)
  {
    actual.clear();
  }
  // The stored name is the backend's name at that number after opening, or the requested name when
  // none comes back.
  if (actual.empty())
    actual = name;
  SetName(side, actual);
  // A newly opened port has its first poll or send failure logged again.
  side.failLogged = false;
  Log("MidiPortIo[%s]: opened '%s' (port %d)", tag, actual.c_str(), number);
  return true;
}

void MidiPortIo::Close(Side& side)
{
  // The name is kept for the log before it is cleared; it is cleared even when the port is not
  // open.
  const std::string kept = side.name;
  SetName(side, std::string());
  if (!IsOpen(side))
    return;
  const char* tag = Tag(side.input);
  try
  {
    side.object->Close();
    if (!kept.empty())
      Log("MidiPortIo[%s]: closed '%s'", tag, kept.c_str());
  }
  catch (const std::exception& e)
  {
    Log("MidiPortIo[%s]: close '%s' FAILED: %s (handle may leak!)", tag, kept.c_str(), e.what());
  }
  catch (...)
  {
    Log("MidiPortIo[%s]: close '%s' FAILED (unknown exception, handle may leak!)", tag, kept.c_str());
  }
}

std::vector<std::string> MidiPortIo::List(Side& side)
{
  std::vector<std::string> names;
  if (!side.object)
    return names;
  try
  {
    const unsigned count = side.object->PortCount();
    for (unsigned k = 0; k < count; ++k)
    {
      std::string n = side.object->PortName(k);
      if (!IsOwnPort(n))
        names.push_back(std::move(n));
    }
  }
  catch (...)
  {
    // A failure part-way through gives an empty list rather than a partial one.
    names.clear();
  }
  return names;
}

bool MidiPortIo::OpenInput(const std::string& name)
{
  return Open(mIn, name);
}

bool MidiPortIo::OpenOutput(const std::string& name)
{
  return Open(mOut, name);
}

void MidiPortIo::CloseInput()
{
  Close(mIn);
}

void MidiPortIo::CloseOutput()
{
  Close(mOut);
}

bool MidiPortIo::IsInputOpen() const
{
  return IsOpen(mIn);
}

bool MidiPortIo::IsOutputOpen() const
{
  return IsOpen(mOut);
}

std::vector<std::string> MidiPortIo::ListInputs()
{
  return List(mIn);
}

std::vector<std::string> MidiPortIo::ListOutputs()
{
  return List(mOut);
}

std::string MidiPortIo::InputName() const
{
  std::lock_guard<std::mutex> lock(mNameMutex);
  return mIn.name;
}

std::string MidiPortIo::OutputName() const
{
  std::lock_guard<std::mutex> lock(mNameMutex);
  return mOut.name;
}

bool MidiPortIo::Poll(std::vector<uint8_t>& message)
{
  // Cleared first, so every false return leaves the message empty.
  message.clear();
  if (!IsOpen(mIn))
    return false;
  try
  {
    mIn.object->Receive(message);
    // An empty receive means no message was waiting.
    return !message.empty();
  }
  catch (const std::exception& e)
  {
    message.clear();
    // Only the first failure after an open is logged; Open resets the flag.
    if (!mIn.failLogged)
      Log("MidiPortIo[in]: poll FAILED on '%s': %s (further errors suppressed)", mIn.name.c_str(), e.what());
    mIn.failLogged = true;
  }
  catch (...)
  {
    message.clear();
    if (!mIn.failLogged)
      Log("MidiPortIo[in]: poll FAILED on '%s' (unknown exception, suppressed)", mIn.name.c_str());
    mIn.failLogged = true;
  }
  return false;
}

bool MidiPortIo::Send(const uint8_t* data, int32_t size)
{
  // Null data or a size of zero or less is refused without calling the backend.
  if (!mOut.object || data == nullptr || size <= 0 || !IsOpen(mOut))
    return false;
  try
  {
    mOut.object->Send(data, static_cast<size_t>(size));
    return true;
  }
  catch (const std::exception& e)
  {
    if (!mOut.failLogged)
      Log("MidiPortIo[out]: send FAILED on '%s': %s (further errors suppressed)", mOut.name.c_str(), e.what());
    mOut.failLogged = true;
  }
  catch (...)
  {
    if (!mOut.failLogged)
      Log("MidiPortIo[out]: send FAILED on '%s' (unknown exception, suppressed)", mOut.name.c_str());
    mOut.failLogged = true;
  }
  return false;
}

} // namespace odl::hwlink
