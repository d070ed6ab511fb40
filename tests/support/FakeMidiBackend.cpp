#include "support/FakeMidiBackend.h"

#include <stdexcept>

namespace odl::test
{

namespace
{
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
    return Names().at(number);
  }

  void Open(unsigned number, const std::string& localName) override
  {
    const std::string name = Names().at(number);
    if (mSystem->busy.count(name))
      throw std::runtime_error("Device or resource busy");
    mOpen = true;
    mName = name;
    ++mSystem->opens;
    mSystem->localNames.push_back(localName);
  }

  void Close() override
  {
    Fail(mSystem->close, "close failed");
    mOpen = false;
    ++mSystem->closes;
  }

  bool IsOpen() override { return mOpen; }

  void Receive(std::vector<uint8_t>& message) override
  {
    message.clear();
    Fail(mSystem->poll, "input queue broken");
    auto& queue = mSystem->arriving[mName];
    if (queue.empty())
      return;
    message = std::move(queue.front());
    queue.pop_front();
  }

  void Send(const uint8_t* data, size_t size) override
  {
    Fail(mSystem->send, "output broken");
    mSystem->sent.emplace_back(mName, std::vector<uint8_t>(data, data + size));
    if (mSystem->onSend)
      mSystem->onSend(mName, mSystem->sent.back().second);
  }

private:
  const std::vector<std::string>& Names() const { return mInput ? mSystem->inputs : mSystem->outputs; }

  std::shared_ptr<FakeMidiSystem> mSystem;
  bool mInput;
  bool mOpen = false;
  std::string mName;
};
} // namespace

std::unique_ptr<hwlink::MidiBackend::Port> FakeMidiBackend::CreateInput(const std::string& clientName,
                                                                        unsigned queueLimit)
{
  (void)clientName;
  (void)queueLimit;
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
