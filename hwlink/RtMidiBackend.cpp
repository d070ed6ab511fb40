#include "hwlink/RtMidiBackend.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <type_traits>

#include <RtMidi.h>
#include <unistd.h>

namespace odl::hwlink
{

namespace
{
constexpr const char* kSequencerDevice = "/dev/snd/seq";

// RtMidi prints its failures to std::cerr unless a callback takes them, and
// a host that loads plug-ins with RTLD_DEEPBIND hands RtMidi a std::cerr that
// was never constructed: printing crashes the host. So RtMidi is never asked
// to fail where we can tell beforehand: without a usable sequencer device no
// object is made at all, and received messages are taken by a callback into
// our own queue, so a full queue never makes RtMidi's input thread print.
void RequireSequencer()
{
  if (::access(kSequencerDevice, R_OK | W_OK) != 0)
  {
    const int e = errno;
    throw std::runtime_error(std::string("no ALSA sequencer (") + kSequencerDevice + ": " + std::strerror(e) + ")");
  }
}

// One RtMidiIn or RtMidiOut with its error callback. RtMidi calls the error
// callback on the calling thread, inside the failing call.
template <class Object> class RtMidiPort : public MidiBackend::Port
{
public:
  RtMidiPort(std::unique_ptr<Object> object, unsigned queueLimit)
      : mQueueLimit(queueLimit)
      , mObject(std::move(object))
  {
    mObject->setErrorCallback(&RtMidiPort::OnError, this);
    if constexpr (std::is_same_v<Object, RtMidiIn>)
      mObject->setCallback(&RtMidiPort::OnMessage, this);
  }

  ~RtMidiPort() override
  {
    // RtMidi's input thread ends before the queue goes.
    mObject.reset();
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
    std::lock_guard<std::mutex> lock(mQueueMutex);
    mQueue.clear();
  }

  void Close() override
  {
    Begin();
    mObject->closePort();
    End();
  }

  bool IsOpen() override { return mObject->isPortOpen(); }

  void SetCallback(Callback callback) override
  {
    if constexpr (!std::is_same_v<Object, RtMidiIn>)
      throw std::logic_error("not an input");
    // Under the queue's lock: a delivery in flight ends before this returns.
    std::lock_guard<std::mutex> lock(mQueueMutex);
    mCallback = std::move(callback);
    mQueue.clear();
  }

  void KeepActiveSensing(bool keep) override
  {
    if constexpr (std::is_same_v<Object, RtMidiIn>)
      mObject->ignoreTypes(false, true, !keep);
  }

  void Receive(std::vector<uint8_t>& message) override
  {
    message.clear();
    std::lock_guard<std::mutex> lock(mQueueMutex);
    if (mQueue.empty())
      return;
    message.swap(mQueue.front());
    mQueue.pop_front();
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

  // RtMidi's input thread: to the callback when there is one, else into
  // the queue, where a full queue drops the new message.
  static void OnMessage(double timeStamp, std::vector<unsigned char>* message, void* self)
  {
    (void)timeStamp;
    auto* port = static_cast<RtMidiPort*>(self);
    if (!message || message->empty())
      return;
    std::lock_guard<std::mutex> lock(port->mQueueMutex);
    if (port->mCallback)
      port->mCallback(message->data(), message->size());
    else if (port->mQueue.size() < port->mQueueLimit)
      port->mQueue.emplace_back(message->begin(), message->end());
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

  const unsigned mQueueLimit;
  std::mutex mQueueMutex;
  std::deque<std::vector<uint8_t>> mQueue;
  Callback mCallback;
  std::string mError;
  std::unique_ptr<Object> mObject;
};
} // namespace

std::unique_ptr<MidiBackend::Port> RtMidiBackend::CreateInput(const std::string& clientName, unsigned queueLimit)
{
  RequireSequencer();
  auto in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, clientName, queueLimit);
  in->ignoreTypes(false, true, true); // System Exclusive in; clock, time code and active sensing out
  return std::make_unique<RtMidiPort<RtMidiIn>>(std::move(in), queueLimit);
}

std::unique_ptr<MidiBackend::Port> RtMidiBackend::CreateOutput(const std::string& clientName)
{
  RequireSequencer();
  auto out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, clientName);
  return std::make_unique<RtMidiPort<RtMidiOut>>(std::move(out), 0);
}

} // namespace odl::hwlink
