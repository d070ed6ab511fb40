/*
 * Sends MIDI output from a thread of its own. Run polls both rings every millisecond, recording
 * each message in mHeld before sending it. A port change is handed over through mChange and a
 * condition variable, so the UI thread blocks while the sender ends the held notes and runs the
 * change between two sends.
 */
#include "standalone/MidiOutSender.h"

#include <chrono>
#include <cstring>
#include <utility>

namespace odl::app
{

namespace
{
// Rejects null, empty or too-long input before anything is copied, so a record's size always
// matches its bytes.
bool Fill(SysExRecord& rec, const uint8_t* data, size_t size)
{
  if (!data || size == 0 || size > static_cast<size_t>(SysExRecord::kMaxBytes))
    return false;
  rec.size = static_cast<int32_t>(size);
  std::memcpy(rec.data, data, size);
  return true;
}
} // namespace

// mThread is the last member declared, so the rings, the buffer and mHeld all exist before Run
// starts using them.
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

void MidiOutSender::Send(const uint8_t* data, size_t size)
{
  try
  {
    if (mSend)
      mSend(data, size);
  }
  catch (...)
  {
    // A failed send only loses that message.
  }
}

// Each message is recorded before it is sent, so mHeld matches what the port was given even when a
// send throws.
void MidiOutSender::Drain()
{
  SysExRecord rec;
  while (mFromAudio.Pop(rec))
  {
    mHeld.Record(rec.data, static_cast<size_t>(rec.size));
    Send(rec.data, static_cast<size_t>(rec.size));
  }
  for (;;)
  {
    // mUiMessage was sized to the ring's largest message, so any queued message fits; a result of
    // 0 or less ends the loop.
    const int n = mFromUi.Pop(mUiMessage.data(), static_cast<int>(mUiMessage.size()));
    if (n <= 0)
      break;
    mHeld.Record(mUiMessage.data(), static_cast<size_t>(n));
    Send(mUiMessage.data(), static_cast<size_t>(n));
  }
}

void MidiOutSender::EndHeldAndChange(const std::function<void()>& change)
{
  Drain();
  mHeld.EndAll([this](const uint8_t* data, size_t size) { Send(data, size); });
  change();
}

void MidiOutSender::RunPortChange()
{
  // Notifying under the same mutex that ChangePort waits on means the cleared mChange cannot be
  // missed.
  std::lock_guard<std::mutex> lock(mChangeMutex);
  if (!mChange)
    return;
  try
  {
    EndHeldAndChange(*mChange);
  }
  catch (...)
  {
    mChangeError = std::current_exception();
  }
  mChange = nullptr;
  mChangeDone.notify_all();
}

void MidiOutSender::ChangePort(const std::function<void()>& change)
{
  // Once Stop has joined the thread, nothing else drains the rings, so the caller's thread does
  // the work itself.
  if (!mThread.joinable())
  {
    EndHeldAndChange(change);
    return;
  }
  std::unique_lock<std::mutex> lock(mChangeMutex);
  mChange = &change;
  mChangeError = nullptr;
  // The caller stays blocked here, so the pointer to its `change` stays valid for as long as the
  // sender thread uses it.
  mChangeDone.wait(lock, [this] { return mChange == nullptr; });
  if (std::exception_ptr error = std::exchange(mChangeError, nullptr))
    std::rethrow_exception(error);
}

void MidiOutSender::Run()
{
  // Polled every millisecond: the producers never signal (the audio thread
  // must not touch a lock or a condition variable).
  while (mRunning.load(std::memory_order_acquire))
  {
    Drain();
    RunPortChange();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A last drain after the loop sends what was queued before Stop cleared mRunning.
  Drain();
}

void MidiOutSender::Stop()
{
  mRunning.store(false, std::memory_order_release);
  // A second Stop finds the thread already joined and does nothing.
  if (mThread.joinable())
    mThread.join();
}

} // namespace odl::app
