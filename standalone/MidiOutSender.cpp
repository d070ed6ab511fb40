#include "standalone/MidiOutSender.h"

#include <chrono>
#include <cstring>

namespace odl::app
{

namespace
{
bool Fill(SysExRecord& rec, const uint8_t* data, size_t size)
{
  if (!data || size == 0 || size > static_cast<size_t>(SysExRecord::kMaxBytes))
    return false;
  rec.size = static_cast<int32_t>(size);
  std::memcpy(rec.data, data, size);
  return true;
}
} // namespace

MidiOutSender::MidiOutSender(SendFunc send)
    : mSend(std::move(send))
    , mUiMessage(iplug::SysExByteRing::kMaxMessageBytes)
    , mThread([this] { Run(); })
{
}

MidiOutSender::~MidiOutSender()
{
  Stop();
}

bool MidiOutSender::PushFromAudio(const uint8_t* data, size_t size)
{
  SysExRecord rec;
  if (!Fill(rec, data, size) || !mFromAudio.Push(rec))
  {
    mDropped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  return true;
}

bool MidiOutSender::PushFromUi(const uint8_t* data, size_t size)
{
  if (!data || size == 0 || size > static_cast<size_t>(iplug::SysExByteRing::kMaxMessageBytes) ||
      !mFromUi.Push(data, static_cast<int>(size)))
  {
    mDropped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  return true;
}

void MidiOutSender::Drain()
{
  auto send = [this](const uint8_t* data, int size)
  {
    try
    {
      if (mSend)
        mSend(data, static_cast<size_t>(size));
    }
    catch (...)
    {
      // A failed send only loses that message.
    }
  };
  SysExRecord rec;
  while (mFromAudio.Pop(rec))
    send(rec.data, rec.size);
  for (;;)
  {
    const int n = mFromUi.Pop(mUiMessage.data(), static_cast<int>(mUiMessage.size()));
    if (n <= 0)
      break;
    send(mUiMessage.data(), n);
  }
}

void MidiOutSender::Run()
{
  // Polled every millisecond: the producers never signal (the audio thread
  // must not touch a lock or a condition variable).
  while (mRunning.load(std::memory_order_acquire))
  {
    Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Drain();
}

void MidiOutSender::Stop()
{
  mRunning.store(false, std::memory_order_release);
  if (mThread.joinable())
    mThread.join();
}

} // namespace odl::app
