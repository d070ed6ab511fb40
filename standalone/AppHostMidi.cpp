// AppHost: MIDI devices - the objects, the port lists, the output and the
// merged inputs - on the MIDI back end of the direct MKS-80 ports. Every
// object is a client named like the MKS-80 link's ("Ondrel"), so the ports
// of this program (ours and the link's) are never listed or opened.

#include <algorithm>
#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>

#include "core/Logger.h"
#include "hwlink/HeldMks80PortNames.h"
#include "hwlink/MidiPortIo.h"
#include "standalone/AppHost.h"

namespace odl::app
{

namespace
{
using hwlink::MidiPortIo;
// Every input object made here, the listing one in InitMidi and each merged input's, is created
// with this queue limit.
constexpr unsigned kInputQueueLimit = 100;
// The second argument of each Open call below: one name for every merged input, one for the
// output.
constexpr const char* kInputPortName = "Ondrel Input";
constexpr const char* kOutputPortName = "Ondrel Output";

const char* DirName(MidiDir dir)
{
  return dir == MidiDir::In ? "in" : "out";
}

// The number of the first port named exactly `name`, among the system's
// ports without our own; -1 when there is none. Throws as the object does.
int FindPort(hwlink::MidiBackend::Port& port, const std::string& name)
{
  // A name that is one of our own ports is rejected before any lookup, so even a setting that
  // names one never resolves to a number.
  if (MidiPortIo::IsOwnPort(name))
    return -1;
  const unsigned n = port.PortCount();
  // A linear scan, so when two ports share a name the lowest index wins.
  for (unsigned i = 0; i < n; ++i)
    if (port.PortName(i) == name)
      return static_cast<int>(i);
  return -1;
}

// The system's port names without our own, in port order.
std::vector<std::string> PortNames(hwlink::MidiBackend::Port& port)
{
  std::vector<std::string> names;
  const unsigned n = port.PortCount();
  for (unsigned i = 0; i < n; ++i)
  {
    std::string name = port.PortName(i);
    // The filter keeps port order; GetMIDIPortNumber's numbers are positions in this filtered list
    // plus one.
    if (!MidiPortIo::IsOwnPort(name))
      names.push_back(std::move(name));
  }
  return names;
}
} // namespace

const char* PortConflictText(bool heldByMks80)
{
  // Each text is English followed by Japanese; the MKS-80 text is picked only when HeldByMks80
  // matched the port.
  if (heldByMks80)
    return "This port is in use by Ondrel's MKS-80 connection\n"
           "(the MIDI icon next to the SYSEX label).\n"
           "Select \"None\" there to release the port.\n"
           "\n"
           "このポートは Ondrel の MKS-80 接続\n"
           "(SYSEX ラベル横の MIDI アイコンメニュー) が使用しています。\n"
           "同メニューで None を選ぶと解放できます。";
  return "The MIDI port could not be selected because it is already in use.\n"
         "(It may be held by another application or by Ondrel's MKS-80 port.)\n"
         "\n"
         "ポートが既に使用中のため選択できません。\n"
         "(他のアプリまたは Ondrel の MKS-80 用ポートが使用している可能性があります)";
}

bool HeldByMks80(MidiDir dir, const std::string& name)
{
  // An empty name is never held, whatever the link reports.
  if (name.empty())
    return false;
  // Inputs are compared with the link's input name, outputs with its output name, by exact string
  // match.
  return name == (dir == MidiDir::In ? hwlink::HeldMks80PortNames::Input() : hwlink::HeldMks80PortNames::Output());
}

std::string JoinMidiInputNames(const std::vector<std::string>& names)
{
  // An empty list is stored as "off", which SplitMidiInputNames reads back as empty; {"A","B"} is
  // stored as "A\tB".
  if (names.empty())
    return "off";
  std::string out;
  for (size_t i = 0; i < names.size(); ++i)
  {
    if (i)
      out += '\t';
    out += names[i];
  }
  return out;
}

std::vector<std::string> SplitMidiInputNames(const std::string& setting)
{
  std::vector<std::string> out;
  // Example: "A\t\tB\t" gives the pieces "A", "", "B" and "" (the trailing tab's), and the empty
  // ones are dropped, leaving {"A","B"}.
  if (setting.empty() || setting == "off")
    return out;
  size_t start = 0;
  while (start <= setting.size())
  {
    const size_t tab = setting.find('\t', start);
    const std::string piece = setting.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    if (!piece.empty())
      out.push_back(piece);
    if (tab == std::string::npos)
      break;
    start = tab + 1;
  }
  return out;
}

bool AppHost::InitMidi()
{
  // A run without I/O or without a back end succeeds with no objects, so MidiAvailable stays false
  // and the Select calls return early.
  if (mNoIo || !mMidi)
    return true;
  try
  {
    // When this fails, InitMidi returns before the output object is made, so both stay null.
    mMidiIn = mMidi->CreateInput(MidiPortIo::kClientName, kInputQueueLimit);
  }
  catch (const std::exception& e)
  {
    Logger::Instance().Log("InitMidi: RtMidiIn creation FAILED: %s", e.what());
    mMidiIn.reset();
    return false;
  }
  catch (...)
  {
    Logger::Instance().Log("InitMidi: RtMidiIn creation FAILED (unknown exception)");
    mMidiIn.reset();
    return false;
  }
  try
  {
    // Every use of mMidiOut is under mOutMutex, the rule the sender thread's send function below
    // depends on.
    std::lock_guard<std::mutex> lock(mOutMutex);
    mMidiOut = mMidi->CreateOutput(MidiPortIo::kClientName);
  }
  catch (const std::exception& e)
  {
    Logger::Instance().Log("InitMidi: RtMidiOut creation FAILED: %s", e.what());
    mMidiOut.reset();
    return false;
  }
  catch (...)
  {
    Logger::Instance().Log("InitMidi: RtMidiOut creation FAILED (unknown exception)");
    mMidiOut.reset();
    return false;
  }
  try
  {
    // Failures here are only logged: InitMidi still returns true, with the listing object possibly
    // left without the router callback.
    mMidiIn->KeepActiveSensing(true);
    // Messages through the listing object reach the router without an input number.
    mMidiIn->SetCallback([this](const uint8_t* d, size_t n) { mRouter.OnMessage(d, n); });
  }
  catch (const std::exception& e)
  {
    Logger::Instance().Log("InitMidi: input callback FAILED: %s", e.what());
  }
  catch (...)
  {
    Logger::Instance().Log("InitMidi: input callback FAILED (unknown exception)");
  }
  // The sender thread's send takes the same mutex and drops the message while no port is open, so
  // nothing is sent while SelectMIDIDevice swaps the port.
  mSender = std::make_unique<MidiOutSender>(
      [this](const uint8_t* d, size_t n)
      {
        std::lock_guard<std::mutex> lock(mOutMutex);
        if (mMidiOut && mOutOpen)
          mMidiOut->Send(d, n);
      });
  Logger::Instance().Log("InitMidi: OK");
  return true;
}

void AppHost::ProbeMidiIO()
{
  // Without both objects the name lists keep whatever they held before.
  if (!mMidiIn || !mMidiOut)
  {
    Logger::Instance().Log("ProbeMidiIO: skipped (midi in=%d out=%d)", mMidiIn ? 1 : 0, mMidiOut ? 1 : 0);
    return;
  }
  auto probe = [](MidiPort& port, const char* dir, std::vector<std::string>& names)
  {
    // A failing count leaves n at 0, so that direction lists only its fixed entries.
    unsigned n = 0;
    try
    {
      n = port.PortCount();
    }
    catch (const std::exception& e)
    {
      Logger::Instance().Log("ProbeMidiIO: %s port count failed: %s", dir, e.what());
    }
    catch (...)
    {
      Logger::Instance().Log("ProbeMidiIO: %s port count failed (unknown exception)", dir);
    }
    // A port whose name cannot be read is skipped and the rest still listed, so positions in these
    // lists are not port numbers.
    for (unsigned i = 0; i < n; ++i)
    {
      try
      {
        std::string name = port.PortName(i);
        if (MidiPortIo::IsOwnPort(name))
          continue;
        names.push_back(std::move(name));
        Logger::Instance().Log("ProbeMidiIO: %s[%u] = '%s'", dir, i, names.back().c_str());
      }
      catch (const std::exception& e)
      {
        Logger::Instance().Log("ProbeMidiIO: %s[%u] getPortName failed: %s", dir, i, e.what());
      }
      catch (...)
      {
        Logger::Instance().Log("ProbeMidiIO: %s[%u] getPortName failed (unknown exception)", dir, i);
      }
    }
  };
  // The lists start with their fixed entries ("off", and for inputs the merged entry), then the
  // ports found.
  mMidiInNames = {"off", kAllInputs};
  mMidiOutNames = {"off"};
  probe(*mMidiIn, "in", mMidiInNames);
  std::lock_guard<std::mutex> lock(mOutMutex);
  probe(*mMidiOut, "out", mMidiOutNames);
}

int AppHost::GetMIDIPortNumber(MidiDir dir, const std::string& name)
{
  // "off" is 0; a port is its 1-based position among the ports without our own, -1 when unknown or
  // on error. Example: ports "X", ours, "Y" give "Y" the number 2.
  if (name == "off")
    return 0;
  MidiPort* port = dir == MidiDir::In ? mMidiIn.get() : mMidiOut.get();
  if (!port)
    return -1;
  try
  {
    // Only the output direction locks, since only the output object is shared with the sender
    // thread.
    std::unique_lock<std::mutex> lock(mOutMutex, std::defer_lock);
    if (dir == MidiDir::Out)
      lock.lock();
    const std::vector<std::string> names = PortNames(*port);
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin()) + 1;
  }
  catch (const std::exception& e)
  {
    Logger::Instance().Log("GetMIDIPortNumber[%s]: exception '%s' while resolving '%s'", DirName(dir), e.what(),
                           name.c_str());
  }
  catch (...)
  {
    Logger::Instance().Log("GetMIDIPortNumber[%s]: unknown exception while resolving '%s'", DirName(dir), name.c_str());
  }
  return -1;
}

bool AppHost::SelectMIDIDevice(MidiDir dir, const std::string& name)
{
  if (dir == MidiDir::In)
  {
    if (name == kAllInputs)
      return SelectAllMIDIInputs();
    // Any other non-empty name, possibly several joined by tabs, opens those ports as merged
    // inputs.
    if (!name.empty() && name != "off")
    {
      std::vector<std::string> opened;
      SelectMIDIInputs(SplitMidiInputNames(name), &opened);
      // With no listing object, opened is empty too, but the setting is left as it was and only
      // false is returned.
      if (opened.empty() && mMidiIn)
      {
        // None of the names is there ("no input" from a file without the
        // key, or ports that are gone): the setting becomes "off".
        mSettings.midiInDev = "off";
        WriteSettings();
        return false;
      }
      return !opened.empty();
    }
    // Only "off" or an empty input name reaches here: the merged inputs close, and a name that
    // resolves to -1 below rewrites the setting to "off".
    CloseMergedMIDIInputs();
  }
  int port = GetMIDIPortNumber(dir, name);
  Logger::Instance().Log("SelectMIDIDevice[%s]: name='%s' -> port=%d", DirName(dir), name.c_str(), port);
  std::string& setting = dir == MidiDir::In ? mSettings.midiInDev : mSettings.midiOutDev;
  // An unknown port forces the setting to "off", saves it, and goes on as port 0, so for the
  // output the open port is closed below.
  if (port < 0)
  {
    setting = "off";
    WriteSettings();
    port = 0;
  }
  // Returns false without an object, even after the setting may have been rewritten above.
  if (dir == MidiDir::In ? !mMidiIn : !mMidiOut)
    return false;
  // Inputs open as merged inputs only; "off" has closed them above.
  if (dir == MidiDir::In)
    return true;
  // The current port closes first and mOutOpen stays false until Open succeeds, so a failed open
  // leaves no output open and the sender drops messages meanwhile.
  const std::function<void()> change = [this, port, &name]
  {
    std::lock_guard<std::mutex> lock(mOutMutex);
    if (mOutOpen)
      mMidiOut->Close();
    mOutOpen = false;
    if (port > 0)
    {
      // The sequencer would let both write to it, but the device's line
      // is the MKS-80 link's.
      if (HeldByMks80(MidiDir::Out, name))
        throw std::runtime_error("held by the MKS-80 connection");
      // The port is found again by name at the moment of opening, since its number may have
      // changed since the list was made.
      const int number = FindPort(*mMidiOut, name);
      if (number < 0)
        throw std::runtime_error("the port is gone");
      mMidiOut->Open(static_cast<unsigned>(number), kOutputPortName);
      mOutOpen = true;
      Logger::Instance().Log("SelectMIDIDevice[out]: opened '%s' (port %d)", name.c_str(), number);
    }
  };
  try
  {
    // The old port is sent what it holds, and closed, between two sends.
    if (mSender)
      mSender->ChangePort(change);
    else
      change();
    return true;
  }
  catch (const std::exception& e)
  {
    // A throw that comes out of the change (port held, gone, or Open failing) ends here: the
    // setting becomes "off" and is saved.
    Logger::Instance().Log("SelectMIDIDevice[%s]: FAILED to open '%s': %s — falling back to off", DirName(dir),
                           name.c_str(), e.what());
    setting = "off";
    WriteSettings();
    return false;
  }
  catch (...)
  {
    Logger::Instance().Log("SelectMIDIDevice[%s]: FAILED to open '%s' (unknown exception) — falling back to off",
                           DirName(dir), name.c_str());
    setting = "off";
    WriteSettings();
    return false;
  }
}

void AppHost::SelectMIDIInputs(const std::vector<std::string>& wanted, std::vector<std::string>* opened)
{
  // Cleared first so the caller sees only this call's result, even on the early return.
  if (opened)
    opened->clear();
  if (!mMidiIn || !mMidi)
    return;
  // Inputs no longer wanted close first.
  for (auto it = mMerged.begin(); it != mMerged.end();)
  {
    // A merged input stays open, with its number and held notes, while its name is in wanted.
    if (std::find(wanted.begin(), wanted.end(), it->name) != wanted.end())
    {
      ++it;
      continue;
    }
    try
    {
      // The callback is cleared before closing so no message carrying this number arrives once the
      // number is marked for ending.
      it->in->SetCallback(nullptr);
      it->in->Close();
      Logger::Instance().Log("SelectMIDIInputs: closed '%s'", it->name.c_str());
    }
    catch (...)
    {
      Logger::Instance().Log("SelectMIDIInputs: close '%s' FAILED (ignored)", it->name.c_str());
    }
    const int number = it->number;
    // The number is read before erase destroys the element; erase returns the next element, so the
    // loop does not advance again.
    it = mMerged.erase(it);
    // Gone with its object, it delivers no more: what came in through it
    // ends.
    EndInput(number);
  }
  std::vector<std::string> handled;
  for (const std::string& name : wanted)
  {
    // The virtual input name is never opened here and never counts as opened.
    if (name == kVirtualInput || std::find(handled.begin(), handled.end(), name) != handled.end())
      continue; // a name given twice opens once
    handled.push_back(name);
    // An input already open counts as opened without being reopened.
    const bool isOpen =
        std::any_of(mMerged.begin(), mMerged.end(), [&](const MergedMidiInput& m) { return m.name == name; });
    if (isOpen)
    {
      if (opened)
        opened->push_back(name);
      continue;
    }
    // A port held by the MKS-80 link is skipped without counting as opened, so
    // ApplyMidiInputChecks reports it as failed.
    if (HeldByMks80(MidiDir::In, name))
    {
      Logger::Instance().Log("SelectMIDIInputs: '%s' FAILED: held by the MKS-80 connection (skipped)", name.c_str());
      continue;
    }
    try
    {
      // Each merged input gets an object of its own, and the port is looked up in that object's
      // listing.
      std::unique_ptr<MidiPort> in = mMidi->CreateInput(MidiPortIo::kClientName, kInputQueueLimit);
      const int found = FindPort(*in, name);
      if (found < 0)
      {
        Logger::Instance().Log("SelectMIDIInputs: '%s' not found (skipped)", name.c_str());
        continue;
      }
      // The number must be free of both open inputs and closed inputs whose ends are still to be
      // played, so a new input's notes are never ended as an old input's.
      const int number = FreeInputNumber();
      if (number == MidiInputRouter::kNoInput)
        Logger::Instance().Log("SelectMIDIInputs: '%s': %d inputs opened and not yet ended; what it plays is not "
                               "ended when it closes",
                               name.c_str(), InputHeldNotes::kMaxInputs);
      in->KeepActiveSensing(true);
      // The callback is set before Open, so the first message already carries this input's number.
      in->SetCallback([this, number](const uint8_t* d, size_t size) { mRouter.OnMessage(number, d, size); });
      in->Open(static_cast<unsigned>(found), kInputPortName);
      // Added only after Open returned; if Open throws, the object is destroyed at the end of the
      // try block and nothing is recorded.
      mMerged.push_back({name, std::move(in), number});
      if (opened)
        opened->push_back(name);
      Logger::Instance().Log("SelectMIDIInputs: opened '%s' (port %d)", name.c_str(), found);
    }
    catch (const std::exception& e)
    {
      Logger::Instance().Log("SelectMIDIInputs: '%s' FAILED: %s (skipped)", name.c_str(), e.what());
    }
    catch (...)
    {
      Logger::Instance().Log("SelectMIDIInputs: '%s' FAILED (unknown exception, skipped)", name.c_str());
    }
  }
  // Counts open merged inputs against the distinct names handled in this call.
  Logger::Instance().Log("SelectMIDIInputs: %d/%d ports open", static_cast<int>(mMerged.size()),
                         static_cast<int>(handled.size()));
}

bool AppHost::SelectAllMIDIInputs()
{
  if (!mMidiIn)
    return false;
  std::vector<std::string> names;
  try
  {
    // An enumeration error keeps the names found before it, and those are still opened.
    const unsigned n = mMidiIn->PortCount();
    for (unsigned i = 0; i < n; ++i)
    {
      std::string name = mMidiIn->PortName(i);
      if (!MidiPortIo::IsOwnPort(name))
        names.push_back(std::move(name));
    }
  }
  catch (const std::exception& e)
  {
    Logger::Instance().Log("SelectAllMIDIInputs: enumeration FAILED: %s", e.what());
  }
  catch (...)
  {
    Logger::Instance().Log("SelectAllMIDIInputs: enumeration FAILED (unknown exception)");
  }
  std::vector<std::string> opened;
  SelectMIDIInputs(names, &opened);
  // This fails only when ports exist but none opened; with no ports at all it returns true and the
  // setting is kept.
  if (opened.empty() && !names.empty())
  {
    mSettings.midiInDev = "off";
    WriteSettings();
    return false;
  }
  return true;
}

void AppHost::CloseMergedMIDIInputs()
{
  // All objects are detached and closed before their numbers are marked, so no message arrives for
  // a number already marked for ending.
  for (MergedMidiInput& m : mMerged)
  {
    try
    {
      m.in->SetCallback(nullptr);
      m.in->Close();
    }
    catch (...)
    {
      Logger::Instance().Log("CloseMergedMIDIInputs: close '%s' FAILED (ignored)", m.name.c_str());
    }
  }
  if (!mMerged.empty())
    Logger::Instance().Log("CloseMergedMIDIInputs: closed %d merged inputs", static_cast<int>(mMerged.size()));
  std::vector<int> numbers;
  for (const MergedMidiInput& m : mMerged)
    numbers.push_back(m.number);
  mMerged.clear();
  // Gone with their objects, they deliver no more: what came in through
  // them ends.
  for (const int number : numbers)
    EndInput(number);
}

int AppHost::FreeInputNumber() const
{
  // Closed inputs count as taken until the audio thread clears their bits after playing their
  // ends. Example: input 0 open and input 1 closed but not yet ended give taken 0b11, so 2 is
  // returned.
  uint64_t taken = mClosedInputs.load(std::memory_order_acquire);
  for (const MergedMidiInput& m : mMerged)
    if (m.number != MidiInputRouter::kNoInput)
      taken |= uint64_t{1} << m.number;
  for (int number = 0; number < InputHeldNotes::kMaxInputs; ++number)
    if (((taken >> number) & 1) == 0)
      return number;
  return MidiInputRouter::kNoInput;
}

void AppHost::EndInput(int number)
{
  // Numbers out of range, kNoInput among them, are ignored, so the notes of such an input are
  // never ended.
  if (number >= 0 && number < InputHeldNotes::kMaxInputs)
    mClosedInputs.fetch_or(uint64_t{1} << number, std::memory_order_release);
}

std::vector<std::string> AppHost::MergedInputNames() const
{
  std::vector<std::string> out;
  for (const MergedMidiInput& m : mMerged)
    out.push_back(m.name);
  return out;
}

std::vector<std::string> AppHost::ApplyMidiInputChecks(const std::vector<std::string>& wanted)
{
  std::vector<std::string> opened;
  SelectMIDIInputs(wanted, &opened);
  std::vector<std::string> failed;
  // Each wanted name that did not open is listed once, in wanted order: wanted {"A","B","A"} with
  // only "A" opened gives {"B"}; the virtual input name always lands here.
  for (const std::string& w : wanted)
    if (std::find(opened.begin(), opened.end(), w) == opened.end() &&
        std::find(failed.begin(), failed.end(), w) == failed.end())
      failed.push_back(w);
  // The stored setting is only what opened, so failed names drop out of it, and nothing opened
  // stores "off".
  mSettings.midiInDev = JoinMidiInputNames(opened);
  WriteSettings();
  return failed;
}

} // namespace odl::app
