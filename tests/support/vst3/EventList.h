#pragma once
// A VST3 host-side object for the tests (see support/Vst3HostObjects.h).

#include <cstddef>
#include <vector>

#include "pluginterfaces/vst/ivstevents.h"
#include "support/vst3/Vst3FUnknown.h"

namespace odl::test
{

using namespace Steinberg;
using namespace Steinberg::Vst;

// A host's event list, for the plug-in's input or output. A data event the
// plug-in adds keeps a copy of its bytes (the plug-in's are only valid during
// the call).
class EventList : public IEventList
{
public:
  EventList() = default;
  // A list of fixed size, as hosts keep one for the audio thread: adding to
  // a full list is refused, and adding an event never grows it.
  explicit EventList(size_t capacity);

  int32 PLUGIN_API getEventCount() override { return static_cast<int32>(mEvents.size()); }
  tresult PLUGIN_API getEvent(int32 index, Event& e) override;
  tresult PLUGIN_API addEvent(Event& e) override;
  ODLTEST_FUNKNOWN(IEventList)

  void AddNoteOn(int offset, int pitch, float velocity, int channel = 0);
  void AddNoteOff(int offset, int pitch, int channel = 0);
  void AddSysEx(int offset, const std::vector<uint8>& bytes);
  // Empties the list for the next block (a fixed list keeps its size).
  void Clear();
  std::vector<Event> mEvents;
  std::vector<std::vector<uint8>> mSysExStore;

private:
  size_t mCapacity = 0; // 0: the list grows
};

} // namespace odl::test
