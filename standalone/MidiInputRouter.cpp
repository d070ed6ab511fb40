/*
 * Sorts MIDI from every input thread into two rings for the audio thread. Messages of up to three
 * bytes go to the short ring with their input's number, and longer ones go whole into a System
 * Exclusive record. Pushes run under one mutex; pops take none.
 */
#include "standalone/MidiInputRouter.h"

#include <cstring>

namespace odl::app
{

MidiInputRouter::MidiInputRouter(int shortCapacity, int sysExCapacity)
    : mShort(shortCapacity)
    , mSysEx(sysExCapacity)
{
}

void MidiInputRouter::OnMessage(int input, const uint8_t* data, size_t size)
{
  std::lock_guard<std::mutex> lock(mMutex);
  // The flag is read under the lock, so once SetExiting has returned, no callback is still
  // pushing.
  if (!data || size == 0 || mExiting.load(std::memory_order_acquire))
    return;
  if (size <= 3)
  {
    // Missing data bytes become 0: a two-byte program change C0 05 is stored as C0 05 00.
    mShort.Push({iplug::IMidiMsg(0, data[0], size > 1 ? data[1] : 0, size > 2 ? data[2] : 0), input});
    return;
  }
  if (size > kMaxSysExBytes)
    return; // too long for the record: dropped
  SysExRecord rec;
  rec.offset = 0;
  rec.size = static_cast<int32_t>(size);
  std::memcpy(rec.data, data, size);
  mSysEx.Push(rec); // a full ring drops the new record
}

bool MidiInputRouter::PopShort(iplug::IMidiMsg& msg, int& input)
{
  ShortMessage m;
  if (!mShort.Pop(m))
    return false;
  msg = m.msg;
  input = m.input;
  return true;
}

void MidiInputRouter::SetExiting()
{
  std::lock_guard<std::mutex> lock(mMutex);
  mExiting.store(true, std::memory_order_release);
}

} // namespace odl::app
