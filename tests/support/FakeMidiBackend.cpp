/*
 * Fake MIDI ports that share one FakeMidiSystem through a shared_ptr, so a test keeps scripting
 * failures and reading records after the ports have been handed out. Each port chooses its list of
 * names by its direction and checks the system's failure settings before it changes anything. It
 * registers its callback with the system, keyed by the port object's address, only while it is
 * open. Fire and FireAt call the registered callbacks under the system's mutex. RecordSend stores
 * each message under the same mutex and calls onSend only after releasing it.
 */
#include "support/FakeMidiBackend.h"

#include <stdexcept>

namespace odl::test
{

namespace
{
// Thrown for kUnknown: it does not derive from std::exception, so a handler that catches only
// std::exception lets it through.
struct NotAnException
{
};

void Fail(FakeMidiSystem::Failure failure, const char* text)
{
  if (failure == FakeMidiSystem::Failure::kError)
    throw std::runtime_error(text);
  if (failure == FakeMidiSystem::Failure::kUnknown)
    throw NotAnException{};
}

class FakePort : public hwlink::MidiBackend::Port
{
public:
  FakePort(std::shared_ptr<FakeMidiSystem> system, bool input)
      : mSystem(std::move(system))
      , mInput(input)
  {
  }

  unsigned PortCount() override
  {
    if (mSystem->failListing)
      throw std::runtime_error("listing failed");
    return static_cast<unsigned>(Names().size());
  }

  std::string PortName(unsigned number) override
  {
    if (mSystem->failListing)
      throw std::runtime_error("listing failed");
    // at() throws std::out_of_range for a number past the list.
    return Names().at(number);
  }

  void Open(unsigned number, const std::string& localName) override
  {
    const std::string name = Names().at(number);
    // The busy check comes before any state changes, so a failed open leaves opens, localNames and
    // the per-name counts unchanged.
    if (mSystem->busy.count(name))
      throw std::runtime_error("Device or resource busy");
    mOpen = true;
    mName = name;
    ++mSystem->opens;
    mSystem->localNames.push_back(localName);
    mSystem->CountOpen(name);
    // A callback set while the port was closed starts receiving only from here.
    if (mCallback)
      mSystem->Listen(this, mCallback, mName);
  }

  void Close() override
  {
    // A failing close throws before anything changes: the port stays open and listening, and
    // closes is not incremented.
    Fail(mSystem->close, "close failed");
    mSystem->Listen(this, nullptr);
    // The per-name close count grows only for a port that was open, while closes counts every
    // close that did not throw.
    if (mOpen)
      mSystem->CountClose(mName);
    mOpen = false;
    ++mSystem->closes;
  }

  // Unregisters the port so that Fire never calls the callback of a destroyed port.
  ~FakePort() override { mSystem->Listen(this, nullptr); }

  void SetCallback(Callback callback) override
  {
    if (!mInput)
      throw std::logic_error("not an input");
    mCallback = std::move(callback);
    // On a closed port the callback is kept but nothing is registered, because a null callback
    // erases the entry.
    mSystem->Listen(this, mOpen ? mCallback : nullptr, mName);
  }

  bool IsOpen() override { return mOpen; }

  void Receive(std::vector<uint8_t>& message) override
  {
    message.clear();
    Fail(mSystem->poll, "input queue broken");
    // operator[] creates an empty queue for an unknown name, such as the empty name of a port
    // never opened.
    auto& queue = mSystem->arriving[mName];
    if (queue.empty())
      return;
    message = std::move(queue.front());
    queue.pop_front();
  }

  void Send(const uint8_t* data, size_t size) override
  {
    Fail(mSystem->send, "output broken");
    mSystem->RecordSend(mName, data, size);
  }

private:
  const std::vector<std::string>& Names() const { return mInput ? mSystem->inputs : mSystem->outputs; }

  std::shared_ptr<FakeMidiSystem> mSystem;
  bool mInput;
  bool mOpen = false;
  std::string mName;
  Callback mCallback;
};
} // namespace

int FakeMidiSystem::Fire(const std::vector<uint8_t>& message)
{
  std::lock_guard<std::mutex> lock(mMutex);
  int n = 0;
  // Callbacks run with mMutex held, so a callback must not call Fire, Listen or the counts of the
  // same system.
  for (auto& [port, listener] : mListeners)
  {
    (void)port;
    listener.second(message.data(), message.size());
    ++n;
  }
  return n;
}

int FakeMidiSystem::FireAt(const std::string& port, const std::vector<uint8_t>& message)
{
  std::lock_guard<std::mutex> lock(mMutex);
  int n = 0;
  for (auto& [object, listener] : mListeners)
  {
    (void)object;
    // listener.first is the port name that was passed to Listen when the callback was registered.
    if (listener.first != port)
      continue;
    listener.second(message.data(), message.size());
    ++n;
  }
  return n;
}

void FakeMidiSystem::Listen(const void* port, Callback callback, const std::string& name)
{
  // Waits for a delivery in flight, as RtMidi's cancel does.
  std::lock_guard<std::mutex> lock(mMutex);
  if (callback)
    mListeners[port] = {name, std::move(callback)};
  else
    mListeners.erase(port);
}

void FakeMidiSystem::CountOpen(const std::string& port)
{
  std::lock_guard<std::mutex> lock(mMutex);
  ++mOpensByName[port];
}

void FakeMidiSystem::CountClose(const std::string& port)
{
  std::lock_guard<std::mutex> lock(mMutex);
  ++mClosesByName[port];
}

int FakeMidiSystem::Opens(const std::string& port) const
{
  std::lock_guard<std::mutex> lock(mMutex);
  auto it = mOpensByName.find(port);
  return it == mOpensByName.end() ? 0 : it->second;
}

int FakeMidiSystem::Closes(const std::string& port) const
{
  std::lock_guard<std::mutex> lock(mMutex);
  auto it = mClosesByName.find(port);
  return it == mClosesByName.end() ? 0 : it->second;
}

void FakeMidiSystem::RecordSend(const std::string& port, const uint8_t* data, size_t size)
{
  // The hook is copied under the lock and called after it is released, so the hook may itself call
  // SentCopy or Fire.
  std::function<void(const std::string&, const std::vector<uint8_t>&)> hook;
  std::vector<uint8_t> bytes(data, data + size);
  {
    std::lock_guard<std::mutex> lock(mMutex);
    sent.emplace_back(port, bytes);
    hook = onSend;
  }
  if (hook)
    hook(port, bytes);
}

std::vector<std::vector<uint8_t>> FakeMidiSystem::SentCopy(const std::string& port) const
{
  std::lock_guard<std::mutex> lock(mMutex);
  std::vector<std::vector<uint8_t>> out;
  // An empty name matches every record.
  for (const auto& s : sent)
    if (port.empty() || s.first == port)
      out.push_back(s.second);
  return out;
}

std::unique_ptr<hwlink::MidiBackend::Port> FakeMidiBackend::CreateInput(const std::string& clientName,
                                                                        unsigned queueLimit)
{
  (void)clientName;
  (void)queueLimit;
  // Creation fails before any port exists, so no port is returned.
  Fail(mSystem->createInput, "MidiInAlsa::initialize: error creating ALSA sequencer client object.");
  return std::make_unique<FakePort>(mSystem, true);
}

std::unique_ptr<hwlink::MidiBackend::Port> FakeMidiBackend::CreateOutput(const std::string& clientName)
{
  (void)clientName;
  Fail(mSystem->createOutput, "MidiOutAlsa::initialize: error creating ALSA sequencer client object.");
  return std::make_unique<FakePort>(mSystem, false);
}

} // namespace odl::test
