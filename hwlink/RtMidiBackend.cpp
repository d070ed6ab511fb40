#include "hwlink/RtMidiBackend.h"

#include <stdexcept>

#include <RtMidi.h>

namespace odl::hwlink
{

namespace
{
// One RtMidiIn or RtMidiOut with its error callback. RtMidi calls the
// callback on the calling thread, inside the failing call.
template <class Object> class RtMidiPort : public MidiBackend::Port
{
public:
  explicit RtMidiPort(std::unique_ptr<Object> object)
      : mObject(std::move(object))
  {
    mObject->setErrorCallback(&RtMidiPort::OnError, this);
  }

  unsigned PortCount() override
  {
    Begin();
    const unsigned n = mObject->getPortCount();
    End();
    return n;
  }

  std::string PortName(unsigned number) override
  {
    Begin();
    std::string name = mObject->getPortName(number);
    End();
    return name;
  }

  void Open(unsigned number, const std::string& localName) override
  {
    Begin();
    mObject->openPort(number, localName);
    End();
  }

  void Close() override
  {
    Begin();
    mObject->closePort();
    End();
  }

  bool IsOpen() override { return mObject->isPortOpen(); }

  void Receive(std::vector<uint8_t>& message) override
  {
    if constexpr (std::is_same_v<Object, RtMidiIn>)
    {
      Begin();
      mObject->getMessage(&message);
      End();
    }
    else
    {
      message.clear();
    }
  }

  void Send(const uint8_t* data, size_t size) override
  {
    if constexpr (std::is_same_v<Object, RtMidiOut>)
    {
      Begin();
      mObject->sendMessage(data, size);
      End();
    }
    else
    {
      (void)data;
      (void)size;
      throw std::logic_error("not an output");
    }
  }

private:
  static void OnError(RtMidiError::Type type, const std::string& text, void* self)
  {
    (void)type; // warnings included: a call that reports anything did not do its work
    auto* port = static_cast<RtMidiPort*>(self);
    if (port->mError.empty())
      port->mError = text.empty() ? std::string("RtMidi error") : text;
  }

  void Begin() { mError.clear(); }

  void End()
  {
    if (!mError.empty())
    {
      std::string text;
      text.swap(mError);
      throw std::runtime_error(text);
    }
  }

  std::unique_ptr<Object> mObject;
  std::string mError;
};
} // namespace

std::unique_ptr<MidiBackend::Port> RtMidiBackend::CreateInput(const std::string& clientName, unsigned queueLimit)
{
  auto in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, clientName, queueLimit);
  in->ignoreTypes(false, true, true); // System Exclusive in; clock, time code and active sensing out
  return std::make_unique<RtMidiPort<RtMidiIn>>(std::move(in));
}

std::unique_ptr<MidiBackend::Port> RtMidiBackend::CreateOutput(const std::string& clientName)
{
  auto out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, clientName);
  return std::make_unique<RtMidiPort<RtMidiOut>>(std::move(out));
}

} // namespace odl::hwlink
