/*
 * These are fake MIDI ports that take their port lists, refused names and failure flag from the
 * owning FakeAppMidi and report back to it. CreateInput and CreateOutput return objects holding a
 * reference to that system, so it must outlive them. An input that opens registers in mOpenInputs,
 * and Fire walks that set under mMutex and calls each callback on the caller's thread. Opens,
 * closes and sent bytes are tallied per system, and every private member is touched only while
 * mMutex is held.
 */
#include "FakeAppMidi.h"

#include <stdexcept>

namespace odl::test
{

// Nested so that Register and Unregister can name it. openName stays empty while closed.
struct FakeAppMidi::Input : public app::AppMidiIn
{
  FakeAppMidi& sys;
  std::string openName;
  Callback callback;
  explicit Input(FakeAppMidi& s)
      : sys(s)
  {
  }
  // Unregistering on destruction keeps Fire from calling a destroyed input.
  ~Input() override { sys.Unregister(this); }
  unsigned PortCount() override { return static_cast<unsigned>(sys.inPorts.size()); }
  std::string PortName(unsigned n) override { return sys.inPorts.at(n); }
  void Open(unsigned n, const std::string& localName) override
  {
    (void)localName;
    const std::string name = sys.inPorts.at(n);
    // A refused name throws before anything is counted or registered, so Opens stays 0 for it.
    if (sys.refused.count(name))
      throw std::runtime_error("port busy");
    openName = name;
    sys.CountOpen(name);
    // Fire reaches an input only once it is registered here, and it skips inputs whose callback is
    // not yet set.
    sys.Register(this);
  }
  void Close() override
  {
    sys.Unregister(this);
    // A Close without a successful Open, or a second Close, counts nothing because openName is
    // empty.
    if (!openName.empty())
      sys.CountClose(openName);
    openName.clear();
  }
  void SetCallback(Callback cb) override { callback = std::move(cb); }
  void CancelCallback() override
  {
    // The port stays open and keeps its callback, so a later Close still counts one close.
    sys.Unregister(this); // waits for a delivery in flight
  }
};

namespace
{
// Outputs are never registered, since Fire feeds inputs only.
struct Output : public app::AppMidiOut
{
  FakeAppMidi& sys;
  std::string openName;
  explicit Output(FakeAppMidi& s)
      : sys(s)
  {
  }
  unsigned PortCount() override { return static_cast<unsigned>(sys.outPorts.size()); }
  std::string PortName(unsigned n) override { return sys.outPorts.at(n); }
  void Open(unsigned n, const std::string& localName) override
  {
    (void)localName;
    const std::string name = sys.outPorts.at(n);
    if (sys.refused.count(name))
      throw std::runtime_error("port busy");
    openName = name;
    sys.CountOpen(name);
  }
  void Close() override
  {
    if (!openName.empty())
      sys.CountClose(openName);
    openName.clear();
  }
  void Send(const uint8_t* data, size_t size) override
  {
    // Sending on a closed port throws, so a test notices a send that missed Open.
    if (openName.empty())
      throw std::runtime_error("not open");
    sys.RecordSend(data, size);
  }
};
} // namespace

std::unique_ptr<app::AppMidiIn> FakeAppMidi::CreateInput(const std::string& client, unsigned queueLimit)
{
  (void)client;
  (void)queueLimit;
  // With createFails set, both create methods throw before any port object exists.
  if (createFails)
    throw std::runtime_error("no ALSA sequencer");
  return std::make_unique<Input>(*this);
}

std::unique_ptr<app::AppMidiOut> FakeAppMidi::CreateOutput(const std::string& client)
{
  (void)client;
  if (createFails)
    throw std::runtime_error("no ALSA sequencer");
  return std::make_unique<Output>(*this);
}

int FakeAppMidi::Fire(const std::vector<uint8_t>& message)
{
  // mMutex stays held while callbacks run, which is what lets Unregister wait for a delivery. A
  // callback must not call a locking method of this object, because std::mutex is not recursive.
  std::lock_guard<std::mutex> lock(mMutex);
  int n = 0;
  for (Input* in : mOpenInputs)
    if (in->callback)
    {
      in->callback(message.data(), message.size());
      ++n;
    }
  return n;
}

void FakeAppMidi::Register(Input* in)
{
  std::lock_guard<std::mutex> lock(mMutex);
  mOpenInputs.insert(in);
}

void FakeAppMidi::Unregister(Input* in)
{
  std::lock_guard<std::mutex> lock(mMutex);
  mOpenInputs.erase(in);
}

void FakeAppMidi::CountOpen(const std::string& name)
{
  std::lock_guard<std::mutex> lock(mMutex);
  ++mOpens[name];
}

void FakeAppMidi::CountClose(const std::string& name)
{
  std::lock_guard<std::mutex> lock(mMutex);
  ++mCloses[name];
}

void FakeAppMidi::RecordSend(const uint8_t* data, size_t size)
{
  std::lock_guard<std::mutex> lock(mMutex);
  mSent.emplace_back(data, data + size);
}

int FakeAppMidi::Opens(const std::string& name) const
{
  std::lock_guard<std::mutex> lock(mMutex);
  auto it = mOpens.find(name);
  // Uses find, so a name never opened reads 0 without adding a map entry.
  return it == mOpens.end() ? 0 : it->second;
}

int FakeAppMidi::Closes(const std::string& name) const
{
  std::lock_guard<std::mutex> lock(mMutex);
  auto it = mCloses.find(name);
  return it == mCloses.end() ? 0 : it->second;
}

std::vector<std::vector<uint8_t>> FakeAppMidi::Sent() const
{
  std::lock_guard<std::mutex> lock(mMutex);
  return mSent;
}

} // namespace odl::test
