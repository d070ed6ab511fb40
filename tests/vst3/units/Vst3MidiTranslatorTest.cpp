// MIDI between host and processor: event and controller-parameter
// conversions, offset order, capacity, and the way out to the host.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/IPlugProcessor.h"
#include "platform/vst3/Vst3MidiTranslator.h"
#include "platform/vst3/Vst3ParamLayout.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "tests/support/CaseName.h"
#include "support/Vst3HostObjects.h"

namespace
{

using namespace Steinberg;
using namespace Steinberg::Vst;
using iplug::IMidiMsg;
using iplug::ISysEx;
using iplug::Vst3MidiTranslator;

// Two outputs with MIDI in and out. The tests feed the processor messages and also read back what
// it sends with SendMidiMsg and SendSysEx.
iplug::Config StereoConfig()
{
  iplug::Config c;
  c.channelIOStr = "0-2";
  c.plugDoesMidiIn = true;
  c.plugDoesMidiOut = true;
  return c;
}

// Records what reaches it, in order, as readable text.
class RecordingProcessor : public iplug::IPlugProcessor
{
public:
  RecordingProcessor()
      : IPlugProcessor(StereoConfig())
  {
  }
  // Logs "midi@offset:status,data1,data2" in decimal. For example, pitch bend on channel index 2
  // (0xE2) reads "226" and a controller there (0xB2) reads "178".
  void ProcessMidiMsg(const IMidiMsg& msg) override
  {
    mLog.push_back("midi@" + std::to_string(msg.mOffset) + ":" + std::to_string(msg.mStatus) + "," +
                   std::to_string(msg.mData1) + "," + std::to_string(msg.mData2));
  }
  void ProcessSysEx(const ISysEx& msg) override
  {
    // A SysEx entry records only its offset and size; the bytes are checked in the outgoing test
    // instead.
    mLog.push_back("sysex@" + std::to_string(msg.mOffset) + ":" + std::to_string(msg.mSize));
  }
  std::vector<std::string> mLog;
};

// When accepted is false, the status and data fields are not checked; EventToMidi only has to
// return false.
struct EventCase
{
  const char* name;
  Event event;
  bool accepted;
  uint8_t status, data1, data2;
};

Event NoteOn(int channel, int pitch, float velocity)
{
  // Zero-initialising leaves sampleOffset and every unused field at 0, so only the fields set
  // below can affect the conversion.
  Event e{};
  e.type = Event::kNoteOnEvent;
  e.noteOn.channel = static_cast<int16>(channel);
  e.noteOn.pitch = static_cast<int16>(pitch);
  e.noteOn.velocity = velocity;
  return e;
}

Event NoteOff(int channel, int pitch, float velocity)
{
  Event e{};
  e.type = Event::kNoteOffEvent;
  e.noteOff.channel = static_cast<int16>(channel);
  e.noteOff.pitch = static_cast<int16>(pitch);
  e.noteOff.velocity = velocity;
  return e;
}

Event PolyPressure(int channel, int pitch, float pressure)
{
  Event e{};
  e.type = Event::kPolyPressureEvent;
  e.polyPressure.channel = static_cast<int16>(channel);
  e.polyPressure.pitch = static_cast<int16>(pitch);
  e.polyPressure.pressure = pressure;
  return e;
}

// value2 carries the second data byte. LegacyPitchBend uses it for the MSB: value 0 and value2 64
// become 0xE0, 0, 64.
Event LegacyCc(int channel, int control, int value, int value2 = 0)
{
  Event e{};
  e.type = Event::kLegacyMIDICCOutEvent;
  e.midiCCOut.channel = static_cast<int8>(channel);
  e.midiCCOut.controlNumber = static_cast<uint8>(control);
  e.midiCCOut.value = static_cast<int8>(value);
  e.midiCCOut.value2 = static_cast<int8>(value2);
  return e;
}

class EventToMidi : public ::testing::TestWithParam<EventCase>
{
};

TEST_P(EventToMidi, GivesTheMidiMessage)
{
  const EventCase& c = GetParam();
  IMidiMsg msg;
  ASSERT_EQ(Vst3MidiTranslator::EventToMidi(c.event, msg), c.accepted);
  if (!c.accepted)
    return;
  EXPECT_EQ(msg.mStatus, c.status);
  EXPECT_EQ(msg.mData1, c.data1);
  EXPECT_EQ(msg.mData2, c.data2);
}

// Velocity is scaled by 127 and rounded to nearest: 0.5 gives 63.5, which becomes 64. A nonzero
// velocity never becomes 0, so 0.001 (0.127) gives 1 and stays a real note-on. Zero velocity keeps
// status 0x90. Legacy channel pressure puts its value in data1, and pitch 128 is outside 0..127,
// so it is refused.
INSTANTIATE_TEST_SUITE_P(
    Events, EventToMidi,
    ::testing::Values(EventCase{"FullVelocity", NoteOn(0, 60, 1.f), true, 0x90, 60, 127},
                      EventCase{"HalfVelocityRoundsUp", NoteOn(3, 61, 0.5f), true, 0x93, 61, 64},
                      EventCase{"TinyVelocityStaysANoteOn", NoteOn(0, 62, 0.001f), true, 0x90, 62, 1},
                      EventCase{"ZeroVelocity", NoteOn(0, 62, 0.f), true, 0x90, 62, 0},
                      EventCase{"NoteOffLastChannel", NoteOff(15, 40, 0.f), true, 0x8F, 40, 0},
                      EventCase{"PolyPressure", PolyPressure(1, 70, 1.f), true, 0xA1, 70, 127},
                      EventCase{"LegacyController", LegacyCc(2, 7, 100), true, 0xB2, 7, 100},
                      EventCase{"LegacyPitchBend", LegacyCc(0, kPitchBend, 0, 64), true, 0xE0, 0, 64},
                      EventCase{"LegacyChannelPressure", LegacyCc(4, kAfterTouch, 90), true, 0xD4, 90, 0},
                      EventCase{"PitchOutOfRange", NoteOn(0, 128, 1.f), false, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct ParamCase
{
  const char* name;
  int controller;
  double value;
  uint8_t status, data1, data2;
};

class MidiParamToMidi : public ::testing::TestWithParam<ParamCase>
{
};

TEST_P(MidiParamToMidi, GivesTheMidiMessage)
{
  const ParamCase& c = GetParam();
  // Channel 5 must appear as the low nibble of each status (0xB5, 0xE5, 0xD5), and offset 9 must
  // be copied unchanged.
  const IMidiMsg msg = Vst3MidiTranslator::MidiParamToMidi(5, c.controller, c.value, 9);
  EXPECT_EQ(msg.mOffset, 9);
  EXPECT_EQ(msg.mStatus, c.status);
  EXPECT_EQ(msg.mData1, c.data1);
  EXPECT_EQ(msg.mData2, c.data2);
}

// Controllers scale by 127 and round (0.5 gives 63.5, which becomes 64) and are clamped at 0. Bend
// scales by 16383: 0.5 gives 8191.5, which becomes 8192; 1.0 gives 16383, i.e. LSB 127 and MSB
// 127. NaN falls back to the centre. Channel pressure puts its value in data1.
INSTANTIATE_TEST_SUITE_P(Params, MidiParamToMidi,
                         ::testing::Values(ParamCase{"ControllerTop", 7, 1.0, 0xB5, 7, 127},
                                           ParamCase{"ControllerHalf", 1, 0.5, 0xB5, 1, 64},
                                           ParamCase{"ControllerBelowZero", 64, -0.2, 0xB5, 64, 0},
                                           // 8192 is the centre: LSB 0, MSB 64.
                                           ParamCase{"BendCentre", kPitchBend, 0.5, 0xE5, 0, 64},
                                           ParamCase{"BendBottom", kPitchBend, 0.0, 0xE5, 0, 0},
                                           ParamCase{"BendTop", kPitchBend, 1.0, 0xE5, 127, 127},
                                           ParamCase{"BendNotANumberIsCentre", kPitchBend, std::nan(""), 0xE5, 0, 64},
                                           ParamCase{"ChannelPressure", kAfterTouch, 1.0, 0xD5, 127, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A hidden MIDI parameter's queue as a host fills it: one point a frame.
odl::test::ParamValueQueue PointQueue(const std::vector<double>& values)
{
  // Point i sits at sample offset i, which is why the expected log shows offsets @0, @1 and @2 in
  // point order.
  odl::test::ParamValueQueue queue(0);
  int32 index = 0;
  for (size_t i = 0; i < values.size(); ++i)
    queue.addPoint(static_cast<int32>(i), values[i], index);
  return queue;
}

struct PointsCase
{
  const char* name;
  int controller;
  std::vector<double> points;
  // Queues are fed on channel index 2, so statuses read 226 (bend), 178 (controller) and 210
  // (channel pressure).
  std::vector<std::string> sent; // on channel 2
};

void PrintTo(const PointsCase& c, std::ostream* os)
{
  *os << c.name;
}

class MidiParamPoints : public ::testing::TestWithParam<PointsCase>
{
};

// Every point at a value a message carries is that message, repeated or
// not; a point at the resting value the parameter reads (as a host hands it
// back, in double or single precision) is none. The parameter reads its
// resting value on every channel, whatever went through it.
TEST_P(MidiParamPoints, EveryMessageValueIsSentAndTheRestingValueIsNot)
{
  const PointsCase& c = GetParam();
  Vst3MidiTranslator translator;
  RecordingProcessor processor;
  odl::test::ParamValueQueue queue = PointQueue(c.points);
  translator.AddFromMidiParamQueue(queue, 2, c.controller);
  translator.Dispatch(processor);
  EXPECT_EQ(processor.mLog, c.sent);
  // Channel 3 was never fed, and channel 2 was. Both must read the resting value, so the parameter
  // never keeps the last message's value.
  for (int channel : {2, 3})
    EXPECT_EQ(translator.MidiParamValue(channel, c.controller), iplug::Vst3ParamLayout::MidiParamResting(c.controller));
}

double Resting(int controller)
{
  return iplug::Vst3ParamLayout::MidiParamResting(controller);
}

double RestingAsFloat(int controller)
{
  // Rounded through float, as a host that stores parameters in single precision would hand the
  // value back.
  return static_cast<float>(Resting(controller));
}

// Repeated points are never merged: two points at 0.0 send two messages. Only the resting value,
// in double or float, is skipped. For example, the mod wheel's 0.5, resting, 0.5 sends at @0 and
// @2 only. Pressure 1.5 is clamped to 127, and NaN points are skipped, leaving only @1.
INSTANTIATE_TEST_SUITE_P(
    Points, MidiParamPoints,
    ::testing::Values(
        PointsCase{"BendRestingValueSendsNothing", kPitchBend, {Resting(kPitchBend)}, {}},
        PointsCase{"BendCentreIsAMessage", kPitchBend, {8192.0 / 16383.0}, {"midi@0:226,0,64"}},
        PointsCase{"BendCentreInSinglePrecisionIsAMessage",
                   kPitchBend,
                   {static_cast<float>(8192.0 / 16383.0)},
                   {"midi@0:226,0,64"}},
        PointsCase{"BendHeldDownIsSentEveryTime", kPitchBend, {0.0, 0.0}, {"midi@0:226,0,0", "midi@1:226,0,0"}},
        PointsCase{"VolumeRestingValueSendsNothing", kCtrlVolume, {Resting(kCtrlVolume)}, {}},
        PointsCase{"VolumeRestingValueInSinglePrecisionSendsNothing", kCtrlVolume, {RestingAsFloat(kCtrlVolume)}, {}},
        PointsCase{"FullVolumeIsSentEveryTime", kCtrlVolume, {1.0, 1.0}, {"midi@0:178,7,127", "midi@1:178,7,127"}},
        PointsCase{"ModWheelAtZeroIsSentEveryTime", kCtrlModWheel, {0.0, 0.0}, {"midi@0:178,1,0", "midi@1:178,1,0"}},
        PointsCase{"ModWheelRestingValueBetweenMovesSendsNothing",
                   kCtrlModWheel,
                   {0.5, RestingAsFloat(kCtrlModWheel), 0.5},
                   {"midi@0:178,1,64", "midi@2:178,1,64"}},
        PointsCase{"PressureAboveOneIsHeldAtTheTop", kAfterTouch, {1.5}, {"midi@0:210,127,0"}},
        PointsCase{"NotANumberIsIgnored", kCtrlSustainOnOff, {std::nan(""), 1.0, std::nan("")}, {"midi@1:178,64,127"}},
        PointsCase{
            "AllNotesOffIsSentEveryTime", kCtrlAllNotesOff, {0.0, 0.0}, {"midi@0:178,123,0", "midi@1:178,123,0"}},
        PointsCase{"AllNotesOffRestingValueSendsNothing", kCtrlAllNotesOff, {RestingAsFloat(kCtrlAllNotesOff)}, {}},
        PointsCase{"OmniOnRestingValueSendsNothing", kCtrlOmniModeOn, {Resting(kCtrlOmniModeOn)}, {}},
        PointsCase{"PolyOnRestingValueSendsNothing", kCtrlPolyModeOn, {RestingAsFloat(kCtrlPolyModeOn)}, {}},
        PointsCase{"LocalControlOffIsAMessage", kCtrlLocalCtrlOnOff, {0.0}, {"midi@0:178,122,0"}}),
    [](const auto& info) { return std::string(info.param.name); });

// What a project saved by an earlier version may hand back: the controllers'
// and the volume's resting values of then are still taken for resting (no
// "all notes off", no mode change, no volume), and the pitch bend's of then,
// 0.5, is a wheel's centre: the centre, which bends no note.
TEST(Vst3MidiTranslator, ValuesAnEarlierVersionRestedAtBendNoNoteAndSendNoController)
{
  // Each legacy controller value is fed in double and in its float-rounded form. Volume gets two
  // points in one queue. Everything goes to channel 0 and is dispatched once, so the only entry
  // logged is the bend: 0.5 becomes 8192, i.e. status 224 (0xE0), LSB 0, MSB 64.
  Vst3MidiTranslator translator;
  RecordingProcessor processor;
  for (int controller : {kCtrlModWheel, kCtrlAllNotesOff, kCtrlOmniModeOn, kCtrlPolyModeOn, kAfterTouch})
  {
    for (double value : {0.25 / 127.0, static_cast<double>(static_cast<float>(0.25 / 127.0))})
    {
      odl::test::ParamValueQueue queue = PointQueue({value});
      translator.AddFromMidiParamQueue(queue, 0, controller);
    }
  }
  odl::test::ParamValueQueue volume = PointQueue({126.75 / 127.0, static_cast<float>(126.75 / 127.0)});
  translator.AddFromMidiParamQueue(volume, 0, kCtrlVolume);
  odl::test::ParamValueQueue bend = PointQueue({0.5});
  translator.AddFromMidiParamQueue(bend, 0, kPitchBend);
  translator.Dispatch(processor);
  EXPECT_EQ(processor.mLog, std::vector<std::string>{"midi@0:224,0,64"});
}

TEST(Vst3MidiTranslator, DispatchesInOffsetOrderKeepingArrivalOrderOnTies)
{
  Vst3MidiTranslator translator;
  RecordingProcessor processor;
  // The content of these bytes is not checked; only the offset and the size of 6 reach the log.
  const uint8_t sysex[6] = {0xF0, 0x41, 0x10, 0x20, 0x30, 0xF7};
  translator.AddMidi(IMidiMsg(50, 0x90, 60, 100));
  translator.AddMidi(IMidiMsg(10, 0x90, 61, 100));
  translator.AddSysEx(ISysEx(10, sysex, 6));
  translator.AddMidi(IMidiMsg(10, 0x80, 61, 0));
  translator.AddMidi(IMidiMsg(0, 0xB0, 7, 1));
  translator.Dispatch(processor);
  // Offset 0 comes first, then the three messages at offset 10 in the order they were added
  // (note-on, SysEx, note-off), then offset 50. The sort must be stable so that a note-off added
  // after its note-on at the same offset still follows it.
  const std::vector<std::string> expected = {"midi@0:176,7,1", "midi@10:144,61,100", "sysex@10:6", "midi@10:128,61,0",
                                             "midi@50:144,60,100"};
  EXPECT_EQ(processor.mLog, expected);
  // Dispatch empties the queue, so the next block starts with nothing left over.
  EXPECT_EQ(translator.Count(), 0);
}

TEST(Vst3MidiTranslator, DropsWhatExceedsOneBlocksCapacity)
{
  Vst3MidiTranslator translator;
  RecordingProcessor processor;
  for (int i = 0; i < Vst3MidiTranslator::kCapacity + 5; ++i)
    translator.AddMidi(IMidiMsg(0, 0x90, 60, 1));
  // The overflow is counted when the messages are added, before any dispatch; only kCapacity
  // messages then reach the processor.
  EXPECT_EQ(translator.Dropped(), 5);
  translator.Dispatch(processor);
  EXPECT_EQ(static_cast<int>(processor.mLog.size()), Vst3MidiTranslator::kCapacity);
}

TEST(Vst3MidiTranslator, OutgoingMessagesBecomeHostEventsInsideTheBlock)
{
  RecordingProcessor processor;
  // Channel 1 comes from the low nibble of 0x91 and shows up as noteOff.channel 1.
  processor.SendMidiMsg(IMidiMsg(3, 0x91, 60, 0));   // note-on of velocity 0: a note-off
  processor.SendMidiMsg(IMidiMsg(4, 0xB2, 74, 33));  // controller
  processor.SendMidiMsg(IMidiMsg(900, 0xE0, 1, 65)); // pitch bend beyond the block
  const uint8_t bytes[6] = {0xF0, 0x41, 0x35, 0x00, 0x20, 0xF7};
  processor.SendSysEx(ISysEx(7, bytes, 6));
  odl::test::EventList out;
  // 256 is the block length; offset 900 lies outside it and is expected to be clamped to 255, the
  // last frame.
  Vst3MidiTranslator::WriteOutgoing(processor, out, 256);
  ASSERT_EQ(out.mEvents.size(), 4u);
  EXPECT_EQ(out.mEvents[0].type, Event::kNoteOffEvent);
  EXPECT_EQ(out.mEvents[0].noteOff.channel, 1);
  EXPECT_EQ(out.mEvents[0].noteOff.pitch, 60);
  EXPECT_EQ(out.mEvents[1].type, Event::kLegacyMIDICCOutEvent);
  EXPECT_EQ(out.mEvents[1].midiCCOut.controlNumber, 74);
  EXPECT_EQ(out.mEvents[1].midiCCOut.value, 33);
  EXPECT_EQ(out.mEvents[1].midiCCOut.channel, 2);
  EXPECT_EQ(out.mEvents[2].midiCCOut.controlNumber, kPitchBend);
  EXPECT_EQ(out.mEvents[2].sampleOffset, 255);
  // The SysEx comes last even though its offset 7 is earlier than the clamped 255: MIDI messages
  // are written first, then SysEx, and there is no sort by offset. Checking bytes[2] confirms the
  // bytes were copied in order.
  EXPECT_EQ(out.mEvents[3].type, Event::kDataEvent);
  EXPECT_EQ(out.mEvents[3].data.size, 6u);
  EXPECT_EQ(out.mEvents[3].data.bytes[2], 0x35);
  EXPECT_EQ(out.mEvents[3].sampleOffset, 7);
}

class MidiRoundTrip : public ::testing::TestWithParam<IMidiMsg>
{
};

TEST_P(MidiRoundTrip, SurvivesTheWayOutAndBackIn)
{
  const IMidiMsg in = GetParam();
  Event e{};
  ASSERT_TRUE(Vst3MidiTranslator::MidiToEvent(in, e));
  IMidiMsg back;
  ASSERT_TRUE(Vst3MidiTranslator::EventToMidi(e, back));
  EXPECT_EQ(back.mStatus, in.mStatus);
  EXPECT_EQ(back.mData1, in.mData1);
  EXPECT_EQ(back.mData2, in.mData2);
  EXPECT_EQ(back.mOffset, in.mOffset);
}

// Covers note-on, note-off on the last channel, poly pressure, controller 123, program change,
// channel pressure, and pitch bend at its top value. Each must come back with the same status,
// data bytes and offset.
INSTANTIATE_TEST_SUITE_P(Messages, MidiRoundTrip,
                         ::testing::Values(IMidiMsg(0, 0x90, 60, 100), IMidiMsg(5, 0x8F, 0, 64),
                                           IMidiMsg(9, 0xA3, 72, 12), IMidiMsg(1, 0xB0, 123, 0),
                                           IMidiMsg(2, 0xC4, 17, 0), IMidiMsg(3, 0xD1, 99, 0),
                                           IMidiMsg(4, 0xEF, 127, 127)),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           // gtest needs each parameter name to be unique and made only of
                           // letters, digits and underscores, so the name is built from the
                           // message's fields.
                           return odl::test::CaseName("Offset", c.mOffset, "Status", c.mStatus, "Data", c.mData1,
                                                      c.mData2);
                         });

} // namespace
