/*
 * Hands messages to the port at once when the line clock has room and nothing waits, else queues
 * copies up to a byte capacity; Pump drains the queue in order as the clock frees, and every
 * hand-over the port accepts is charged to the clock through SendNow.
 */
#include "hwlink/Mks80SendPacer.h"

namespace odl::hwlink
{

Mks80SendPacer::Mks80SendPacer(size_t capacityBytes)
    : mCapacityBytes(capacityBytes)
{
}

bool Mks80SendPacer::SendNow(DirectMidiPort& port, const uint8_t* data, int32_t size, int64_t nowMicros)
{
  // A refused message is not charged to the line clock.
  if (!port.Send(data, size))
    return false;
  mLine.Carry(size, nowMicros);
  return true;
}

Mks80SendPacer::Result Mks80SendPacer::Send(DirectMidiPort& port, const uint8_t* data, int32_t size, int64_t nowMicros)
{
  if (data == nullptr || size <= 0)
    return Result::kFailed;
  Pump(port, nowMicros);
  // Pumping first and requiring an empty queue keeps order: a new message never overtakes one that
  // waits.
  if (mPending.empty() && mLine.HasRoom(nowMicros))
    return SendNow(port, data, size, nowMicros) ? Result::kSent : Result::kFailed;
  const size_t n = static_cast<size_t>(size);
  // Written so no sum can overflow: with capacity 100, 90 bytes waiting and a 20-byte message, 90
  // > 80 drops it.
  if (n > mCapacityBytes || mPendingBytes > mCapacityBytes - n)
    return Result::kDropped;
  mPending.emplace_back(data, data + n);
  mPendingBytes += n;
  return Result::kQueued;
}

Mks80SendPacer::Result Mks80SendPacer::SendIfLineFree(DirectMidiPort& port, const uint8_t* data, int32_t size,
                                                      int64_t nowMicros)
{
  if (data == nullptr || size <= 0)
    return Result::kFailed;
  Pump(port, nowMicros);
  if (!mPending.empty() || !mLine.HasRoom(nowMicros))
    return Result::kBusy;
  return SendNow(port, data, size, nowMicros) ? Result::kSent : Result::kFailed;
}

int Mks80SendPacer::Pump(DirectMidiPort& port, int64_t nowMicros)
{
  int sent = 0;
  while (!mPending.empty() && mLine.HasRoom(nowMicros))
  {
    std::vector<uint8_t> message = std::move(mPending.front());
    mPending.pop_front();
    mPendingBytes -= message.size();
    // A message the port refuses is gone; the port reports its own failure.
    if (SendNow(port, message.data(), static_cast<int32_t>(message.size()), nowMicros))
      ++sent;
  }
  return sent;
}

bool Mks80SendPacer::TakeNext(std::vector<uint8_t>& message)
{
  if (mPending.empty())
    return false;
  message = std::move(mPending.front());
  mPending.pop_front();
  mPendingBytes -= message.size();
  return true;
}

} // namespace odl::hwlink
