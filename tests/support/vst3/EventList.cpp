/*
 * Holds the events of one block for either direction: tests add notes and SysEx through the Add
 * helpers, and the plug-in reads with getEvent and writes with addEvent. The bytes of each stored
 * data event live in mSysExStore and the event points into them, so Clear empties both lists
 * together.
 */
#include "support/vst3/EventList.h"

namespace odl::test
{

EventList::EventList(size_t capacity)
    : mCapacity(capacity)
{
  mEvents.reserve(capacity);
}

tresult PLUGIN_API EventList::getEvent(int32 index, Event& e)
{
  // A negative index or one past the end returns kInvalidArgument and leaves e untouched.
  if (index < 0 || index >= getEventCount())
    return kInvalidArgument;
  e = mEvents[static_cast<size_t>(index)];
  return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Event& e)
{
  // A capacity of 0 means unbounded; with capacity 2, a third addEvent returns kResultFalse and
  // stores nothing.
  if (mCapacity > 0 && mEvents.size() >= mCapacity)
    return kResultFalse;
  Event copy = e;
  if (copy.type == Event::kDataEvent && copy.data.bytes)
  {
    // The plug-in's bytes are only valid during the call: keep a copy.
    mSysExStore.emplace_back(copy.data.bytes, copy.data.bytes + copy.data.size);
    copy.data.bytes = mSysExStore.back().data();
  }
  mEvents.push_back(copy);
  return kResultOk;
}

void EventList::AddNoteOn(int offset, int pitch, float velocity, int channel)
{
  Event e{};
  e.sampleOffset = offset;
  e.type = Event::kNoteOnEvent;
  e.noteOn.channel = static_cast<int16>(channel);
  e.noteOn.pitch = static_cast<int16>(pitch);
  e.noteOn.velocity = velocity;
  // A noteId of -1 leaves the note without an id.
  e.noteOn.noteId = -1;
  mEvents.push_back(e);
}

void EventList::AddNoteOff(int offset, int pitch, int channel)
{
  Event e{};
  e.sampleOffset = offset;
  e.type = Event::kNoteOffEvent;
  e.noteOff.channel = static_cast<int16>(channel);
  e.noteOff.pitch = static_cast<int16>(pitch);
  e.noteOff.noteId = -1;
  mEvents.push_back(e);
}

void EventList::AddSysEx(int offset, const std::vector<uint8>& bytes)
{
  mSysExStore.push_back(bytes);
  Event e{};
  e.sampleOffset = offset;
  e.type = Event::kDataEvent;
  e.data.type = DataEvent::kMidiSysEx;
  e.data.size = static_cast<uint32>(bytes.size());
  // The event points into the stored copy, not into the caller's vector, so the caller may drop
  // bytes after this call.
  e.data.bytes = mSysExStore.back().data();
  mEvents.push_back(e);
}

void EventList::Clear()
{
  mEvents.clear();
  mSysExStore.clear();
}

} // namespace odl::test
