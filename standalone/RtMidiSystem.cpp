// RtMidiSystem: AppMidiSystem on RtMidi with the ALSA sequencer. Our own
// clients' ports are never listed (an "all inputs" choice would otherwise
// loop our output back into us). Without a sequencer device no RtMidi object
// is made at all (RtMidi would print before failing).

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include "core/Logger.h"
#include "standalone/AppMidi.h"

namespace odl::app
{

namespace
{
// Ports whose names start with this are hidden by RtPortList.
constexpr const char* kOwnClientPrefix = "Ondrel ";

void OnRtMidiError(RtMidiError::Type type, const std::string& text, void* userData)
{
  (void)userData;
  Logger::Instance().Log("RtMidi: %s (type %d)", text.c_str(), static_cast<int>(type));
}

// Checks that the sequencer device can be read and written before any RtMidi object is made;
// otherwise it throws, so CreateInput and CreateOutput throw too.
void RequireSequencer()
{
  if (::access("/dev/snd/seq", R_OK | W_OK) != 0)
    throw std::runtime_error("no ALSA sequencer (/dev/snd/seq)");
}

// Port numbers as the program sees them: the system's, without our own.
template <class Rt> class RtPortList
{
public:
  explicit RtPortList(Rt& rt)
      : mRt(rt)
  {
  }
  // Rebuilds the map on each call: entry i is RtMidi's number for the i-th port not hidden.
  // Example: system ports 0 "X", 1 (hidden), 2 "Y" give the map {0, 2}, so program port 1 is
  // system port 2.
  unsigned Count()
  {
    mMap.clear();
    const unsigned n = mRt.getPortCount();
    for (unsigned i = 0; i < n; ++i)
      if (mRt.getPortName(i).rfind(kOwnClientPrefix, 0) != 0)
        mMap.push_back(i);
    return static_cast<unsigned>(mMap.size());
  }
  // A number past the map first refreshes it, in case ports appeared since the last Count. If the
  // number is still past the map, it throws out_of_range.
  unsigned Real(unsigned number)
  {
    if (number >= mMap.size())
      Count();
    if (number >= mMap.size())
      throw std::out_of_range("no such MIDI port");
    return mMap[number];
  }

private:
  Rt& mRt;
  std::vector<unsigned> mMap;
};

class RtIn : public AppMidiIn
{
public:
  RtIn(const std::string& client, unsigned queueLimit)
      : mRt(RtMidi::LINUX_ALSA, client, queueLimit)
      , mPorts(mRt)
  {
    mRt.setErrorCallback(&OnRtMidiError, nullptr);
    // Flags for sysex, timing and active sensing: only timing messages are dropped.
    mRt.ignoreTypes(false, true, false);
  }
  unsigned PortCount() override { return mPorts.Count(); }
  std::string PortName(unsigned n) override { return mRt.getPortName(mPorts.Real(n)); }
  void Open(unsigned n, const std::string& localName) override { mRt.openPort(mPorts.Real(n), localName); }
  void Close() override { mRt.closePort(); }
  void SetCallback(Callback cb) override
  {
    mCallback = std::move(cb);
    // The callback is stored before RtMidi is given OnMessage, which reads it.
    mRt.setCallback(&RtIn::OnMessage, this);
  }
  void CancelCallback() override { mRt.cancelCallback(); }

private:
  static void OnMessage(double stamp, std::vector<unsigned char>* message, void* self)
  {
    (void)stamp;
    auto* in = static_cast<RtIn*>(self);
    // The message is dropped when it is null or no callback is set.
    if (message && in->mCallback)
      in->mCallback(message->data(), message->size());
  }
  RtMidiIn mRt;
  RtPortList<RtMidiIn> mPorts;
  Callback mCallback;
};

class RtOut : public AppMidiOut
{
public:
  explicit RtOut(const std::string& client)
      : mRt(RtMidi::LINUX_ALSA, client)
      , mPorts(mRt)
  {
    mRt.setErrorCallback(&OnRtMidiError, nullptr);
  }
  unsigned PortCount() override { return mPorts.Count(); }
  std::string PortName(unsigned n) override { return mRt.getPortName(mPorts.Real(n)); }
  void Open(unsigned n, const std::string& localName) override { mRt.openPort(mPorts.Real(n), localName); }
  void Close() override { mRt.closePort(); }
  void Send(const uint8_t* data, size_t size) override { mRt.sendMessage(data, size); }

private:
  RtMidiOut mRt;
  RtPortList<RtMidiOut> mPorts;
};

class RtSystem : public AppMidiSystem
{
public:
  std::unique_ptr<AppMidiIn> CreateInput(const std::string& client, unsigned queueLimit) override
  {
    RequireSequencer();
    return std::make_unique<RtIn>(client, queueLimit);
  }
  std::unique_ptr<AppMidiOut> CreateOutput(const std::string& client) override
  {
    RequireSequencer();
    return std::make_unique<RtOut>(client);
  }
};
} // namespace

std::unique_ptr<AppMidiSystem> MakeRtMidiSystem()
{
  return std::make_unique<RtSystem>();
}

} // namespace odl::app
