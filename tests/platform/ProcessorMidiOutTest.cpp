// A processor queues MIDI for the host's (or the program's) output only when
// its configuration says it sends MIDI: an effect edition without a MIDI
// output passes nothing on, in any format.

#include <gtest/gtest.h>

#include "platform/IPlugProcessor.h"

namespace
{

class Processor : public iplug::IPlugProcessor
{
public:
  explicit Processor(bool midiOut)
      : IPlugProcessor(Config(midiOut))
  {
  }

private:
  static iplug::Config Config(bool midiOut)
  {
    iplug::Config c;
    c.channelIOStr = "2-2";
    c.plugDoesMidiOut = midiOut;
    return c;
  }
};

class ProcessorMidiOut : public ::testing::TestWithParam<bool>
{
};

TEST_P(ProcessorMidiOut, QueuesOnlyWithAMidiOutput)
{
  const bool midiOut = GetParam();
  Processor p(midiOut);
  const uint8_t sysex[6] = {0xF0, 0x41, 0x35, 0x00, 0x20, 0xF7};
  EXPECT_EQ(p.SendMidiMsg(iplug::IMidiMsg(0, 0x90, 60, 100)), midiOut);
  EXPECT_EQ(p.SendSysEx(iplug::ISysEx(0, sysex, 6)), midiOut);
  EXPECT_EQ(p.NOutgoingMidi(), midiOut ? 1 : 0);
  EXPECT_EQ(p.NOutgoingSysEx(), midiOut ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Outputs, ProcessorMidiOut, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithMidiOutput" : "WithoutMidiOutput"; });

} // namespace
