/*
 * Translates between VST3 events and the plug-in's MIDI messages in both directions. Incoming
 * note, pressure, legacy controller and SysEx events, plus MIDI-controller parameter queues,
 * become entries in a fixed-capacity pending buffer, with overflow counted in mDropped. Dispatch
 * sorts that buffer by sample offset, keeping arrival order for equal offsets, delivers each entry
 * to the processor and empties it. WriteOutgoing converts the processor's outgoing MIDI and SysEx
 * into events clamped into the current block.
 */
#include "platform/vst3/Vst3MidiTranslator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/IPlugProcessor.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

namespace iplug
{

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// Maps 0..1 to 0..127 by rounding: NaN and anything not above zero give 0 and 1.0 or more gives
// 127, so 0.5 becomes lround(63.5) = 64.
uint8_t To7Bit(double value01)
{
  if (!(value01 > 0.0))
    return 0;
  if (value01 >= 1.0)
    return 127;
  return static_cast<uint8_t>(std::lround(value01 * 127.0));
}

// A velocity above zero never becomes a note-on of velocity 0 (a note-off).
uint8_t Velocity7Bit(float velocity, bool isNoteOn)
{
  const uint8_t v = To7Bit(velocity);
  // Example: velocity 0.003 rounds to 0 and is raised to 1 for a note-on; a note-off keeps 0.
  return (isNoteOn && v == 0 && velocity > 0.f) ? 1 : v;
}

uint8_t StatusByte(int kind, int channel)
{
  // The kind goes in the high nibble and the channel is masked to the low nibble, so channel 17
  // lands on channel 1.
  return static_cast<uint8_t>((kind << 4) | (channel & 0x0F));
}
} // namespace

Vst3MidiTranslator::Vst3MidiTranslator()
    : mPending(kCapacity)
{
}

double Vst3MidiTranslator::MidiParamValue(int channel, int controller)
{
  // An out-of-range channel or controller gives 0.0; otherwise the layout's resting value, which
  // AddFromMidiParamQueue treats as no event.
  if (channel < 0 || channel >= Vst3ParamLayout::kMidiChannels || controller < 0 ||
      controller >= Vst3ParamLayout::kMidiControllers)
    return 0.0;
  return Vst3ParamLayout::MidiParamResting(controller);
}

void Vst3MidiTranslator::AddMidi(const IMidiMsg& msg)
{
  // A full buffer drops the message and counts it; room only returns when Dispatch resets mCount.
  if (mCount >= kCapacity)
  {
    ++mDropped;
    return;
  }
  Pending& p = mPending[static_cast<size_t>(mCount)];
  p.mOffset = msg.mOffset;
  // mSeq records arrival order so the sort in Dispatch keeps messages with equal offsets in the
  // order they were added.
  p.mSeq = mCount;
  p.mIsSysEx = false;
  p.mMsg = msg;
  ++mCount;
}

void Vst3MidiTranslator::AddSysEx(const ISysEx& msg)
{
  if (mCount >= kCapacity)
  {
    ++mDropped;
    return;
  }
  Pending& p = mPending[static_cast<size_t>(mCount)];
  p.mOffset = msg.mOffset;
  p.mSeq = mCount;
  p.mIsSysEx = true;
  p.mSysEx = msg;
  ++mCount;
}

IMidiMsg Vst3MidiTranslator::MidiParamToMidi(int channel, int controller, double value, int offset)
{
  IMidiMsg msg;
  msg.mOffset = offset;
  if (controller == kPitchBend)
  {
    // Pitch bend uses 14 bits: 0.5 gives lround(8191.5) = 8192, split into data1 = 8192 & 0x7F = 0
    // and data2 = 8192 >> 7 = 64. A non-finite value becomes the centre, 0.5.
    const double v01 = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.5;
    const int v = static_cast<int>(std::lround(v01 * 16383.0));
    msg.mStatus = StatusByte(IMidiMsg::kPitchWheel, channel);
    msg.mData1 = static_cast<uint8_t>(v & 0x7F);
    msg.mData2 = static_cast<uint8_t>((v >> 7) & 0x7F);
  }
  else if (controller == kAfterTouch)
  {
    msg.mStatus = StatusByte(IMidiMsg::kChannelAftertouch, channel);
    msg.mData1 = To7Bit(value);
  }
  else
  {
    msg.mStatus = StatusByte(IMidiMsg::kControlChange, channel);
    // Every other controller number is sent as a control change, its number masked to 7 bits.
    msg.mData1 = static_cast<uint8_t>(controller & 0x7F);
    msg.mData2 = To7Bit(value);
  }
  return msg;
}

void Vst3MidiTranslator::AddFromMidiParamQueue(IParamValueQueue& queue, int channel, int controller)
{
  if (channel < 0 || channel >= Vst3ParamLayout::kMidiChannels || controller < 0 ||
      controller >= Vst3ParamLayout::kMidiControllers)
    return;
  const int32 n = queue.getPointCount();
  for (int32 i = 0; i < n; ++i)
  {
    int32 offset = 0;
    ParamValue value = 0.0;
    // Points that cannot be read, are not finite or sit at the controller's resting value produce
    // no message; negative offsets are moved to 0.
    if (queue.getPoint(i, offset, value) != kResultOk || !std::isfinite(value) ||
        Vst3ParamLayout::IsMidiParamResting(controller, value))
      continue;
    AddMidi(MidiParamToMidi(channel, controller, std::clamp(value, 0.0, 1.0), offset < 0 ? 0 : offset));
  }
}

bool Vst3MidiTranslator::EventToMidi(const Event& e, IMidiMsg& msg)
{
  // Reset first so a false return never leaves part of an earlier message behind.
  msg = IMidiMsg{};
  msg.mOffset = e.sampleOffset < 0 ? 0 : e.sampleOffset;
  switch (e.type)
  {
  case Event::kNoteOnEvent:
    if (e.noteOn.pitch < 0 || e.noteOn.pitch > 127)
      return false;
    msg.mStatus = StatusByte(IMidiMsg::kNoteOn, e.noteOn.channel);
    msg.mData1 = static_cast<uint8_t>(e.noteOn.pitch);
    msg.mData2 = Velocity7Bit(e.noteOn.velocity, true);
    return true;
  case Event::kNoteOffEvent:
    if (e.noteOff.pitch < 0 || e.noteOff.pitch > 127)
      return false;
    msg.mStatus = StatusByte(IMidiMsg::kNoteOff, e.noteOff.channel);
    msg.mData1 = static_cast<uint8_t>(e.noteOff.pitch);
    msg.mData2 = Velocity7Bit(e.noteOff.velocity, false);
    return true;
  case Event::kPolyPressureEvent:
    if (e.polyPressure.pitch < 0 || e.polyPressure.pitch > 127)
      return false;
    msg.mStatus = StatusByte(IMidiMsg::kPolyAftertouch, e.polyPressure.channel);
    msg.mData1 = static_cast<uint8_t>(e.polyPressure.pitch);
    msg.mData2 = To7Bit(e.polyPressure.pressure);
    return true;
  case Event::kLegacyMIDICCOutEvent:
  {
    const LegacyMIDICCOutEvent& cc = e.midiCCOut;
    const int ch = cc.channel;
    const uint8_t v1 = static_cast<uint8_t>(cc.value & 0x7F);
    const uint8_t v2 = static_cast<uint8_t>(cc.value2 & 0x7F);
    // Numbers below 128 are ordinary controllers; the larger ids select pitch bend, aftertouch,
    // program change or poly pressure, and any other id yields no message. For pitch bend, value
    // carries the low 7 bits and value2 the high 7 bits.
    if (cc.controlNumber < 128)
      msg = IMidiMsg(msg.mOffset, StatusByte(IMidiMsg::kControlChange, ch), cc.controlNumber, v1);
    else if (cc.controlNumber == kPitchBend)
      msg = IMidiMsg(msg.mOffset, StatusByte(IMidiMsg::kPitchWheel, ch), v1, v2);
    else if (cc.controlNumber == kAfterTouch)
      msg = IMidiMsg(msg.mOffset, StatusByte(IMidiMsg::kChannelAftertouch, ch), v1, 0);
    else if (cc.controlNumber == kCtrlProgramChange)
      msg = IMidiMsg(msg.mOffset, StatusByte(IMidiMsg::kProgramChange, ch), v1, 0);
    else if (cc.controlNumber == kCtrlPolyPressure)
      msg = IMidiMsg(msg.mOffset, StatusByte(IMidiMsg::kPolyAftertouch, ch), v1, v2);
    else
      return false;
    return true;
  }
  default:
    return false;
  }
}

void Vst3MidiTranslator::AddFromEvents(IEventList& events)
{
  const int32 n = events.getEventCount();
  for (int32 i = 0; i < n; ++i)
  {
    Event e{};
    if (events.getEvent(i, e) != kResultOk)
      continue;
    if (e.type == Event::kDataEvent)
    {
      // Only non-empty SysEx data whose size fits an int is queued; other data events are skipped.
      if (e.data.type != DataEvent::kMidiSysEx || !e.data.bytes || e.data.size == 0 ||
          e.data.size > static_cast<uint32>(std::numeric_limits<int>::max()))
        continue;
      AddSysEx(ISysEx(e.sampleOffset < 0 ? 0 : e.sampleOffset, e.data.bytes, static_cast<int>(e.data.size)));
      continue;
    }
    IMidiMsg msg;
    if (EventToMidi(e, msg))
      AddMidi(msg);
  }
}

void Vst3MidiTranslator::Dispatch(IPlugProcessor& processor)
{
  // Example: a note-off added first at offset 10 and a note-on added later at offset 5 are
  // delivered note-on first.
  std::sort(mPending.begin(), mPending.begin() + mCount,
            [](const Pending& a, const Pending& b)
            { return a.mOffset != b.mOffset ? a.mOffset < b.mOffset : a.mSeq < b.mSeq; });
  for (int i = 0; i < mCount; ++i)
  {
    const Pending& p = mPending[static_cast<size_t>(i)];
    if (p.mIsSysEx)
      processor.ProcessSysEx(p.mSysEx);
    else
      processor.ProcessMidiMsg(p.mMsg);
  }
  mCount = 0;
}

bool Vst3MidiTranslator::MidiToEvent(const IMidiMsg& msg, Event& e)
{
  e = Event{};
  e.busIndex = 0;
  e.sampleOffset = msg.mOffset;
  e.flags = Event::kIsLive;
  const int16 ch = static_cast<int16>(msg.Channel());
  switch (msg.StatusMsg())
  {
  case IMidiMsg::kNoteOn:
    // A note-on with velocity 0 falls through and is sent as a note-off.
    if (msg.mData2 > 0)
    {
      e.type = Event::kNoteOnEvent;
      e.noteOn.channel = ch;
      e.noteOn.pitch = msg.mData1;
      e.noteOn.velocity = static_cast<float>(msg.mData2) / 127.f;
      e.noteOn.noteId = -1;
      return true;
    }
    [[fallthrough]];
  case IMidiMsg::kNoteOff:
    e.type = Event::kNoteOffEvent;
    e.noteOff.channel = ch;
    e.noteOff.pitch = msg.mData1;
    e.noteOff.velocity = static_cast<float>(msg.mData2) / 127.f;
    e.noteOff.noteId = -1;
    return true;
  case IMidiMsg::kPolyAftertouch:
    e.type = Event::kPolyPressureEvent;
    e.polyPressure.channel = ch;
    e.polyPressure.pitch = msg.mData1;
    e.polyPressure.pressure = static_cast<float>(msg.mData2) / 127.f;
    e.polyPressure.noteId = -1;
    return true;
  case IMidiMsg::kControlChange:
  case IMidiMsg::kProgramChange:
  case IMidiMsg::kChannelAftertouch:
  case IMidiMsg::kPitchWheel:
  {
    e.type = Event::kLegacyMIDICCOutEvent;
    LegacyMIDICCOutEvent& cc = e.midiCCOut;
    cc.channel = static_cast<int8>(ch);
    cc.value = static_cast<int8>(msg.mData1 & 0x7F);
    cc.value2 = static_cast<int8>(msg.mData2 & 0x7F);
    // For a control change data1 is the controller number and data2 the value; the other kinds
    // keep data1 in value and data2 in value2 as set above.
    if (msg.StatusMsg() == IMidiMsg::kControlChange)
    {
      cc.controlNumber = static_cast<uint8>(msg.mData1 & 0x7F);
      cc.value = static_cast<int8>(msg.mData2 & 0x7F);
      cc.value2 = 0;
    }
    else if (msg.StatusMsg() == IMidiMsg::kProgramChange)
      cc.controlNumber = kCtrlProgramChange;
    else if (msg.StatusMsg() == IMidiMsg::kChannelAftertouch)
      cc.controlNumber = kAfterTouch;
    else
      cc.controlNumber = kPitchBend;
    return true;
  }
  default:
    return false;
  }
}

void Vst3MidiTranslator::WriteOutgoing(const IPlugProcessor& processor, IEventList& out, int nFrames)
{
  // Negative offsets become 0 and offsets at or past nFrames become nFrames - 1, so with 64 frames
  // an offset of 70 becomes 63; an empty block puts everything at 0.
  const auto limit = [nFrames](int offset)
  {
    if (offset < 0 || nFrames <= 0)
      return 0;
    return offset >= nFrames ? nFrames - 1 : offset;
  };
  for (int i = 0; i < processor.NOutgoingMidi(); ++i)
  {
    Event e{};
    if (MidiToEvent(processor.OutgoingMidi(i), e))
    {
      e.sampleOffset = limit(e.sampleOffset);
      out.addEvent(e);
    }
  }
  for (int i = 0; i < processor.NOutgoingSysEx(); ++i)
  {
    const IPlugProcessor::SysExOut& s = processor.OutgoingSysEx(i);
    Event e{};
    e.busIndex = 0;
    e.sampleOffset = limit(s.mOffset);
    e.flags = Event::kIsLive;
    e.type = Event::kDataEvent;
    e.data.type = DataEvent::kMidiSysEx;
    e.data.size = static_cast<uint32>(s.mSize);
    // The event carries a pointer to the processor's outgoing bytes, not a copy of them.
    e.data.bytes = s.mData.data();
    out.addEvent(e);
  }
}

} // namespace iplug
