// The MIDI-stack lines are written by the first plug-in object of a process
// only; a later instance writes none and is built all the same.

#include "EditorTestSupport.h"

namespace odl::test
{
namespace
{

using MidiStackLog = EditorFixture;

TEST_F(MidiStackLog, ASecondInstanceWritesNoMidiStackLines)
{
  Make();
  mPlug.reset();
  Logger::Instance().ResetForTesting();
  auto& second = Make();
  EXPECT_EQ(second.NParams(), kNumParams);
  const std::string log = Log();
  EXPECT_NE(log.find("ctor: kNumParams="), std::string::npos);
  EXPECT_EQ(log.find("MidiStack: "), std::string::npos);
}

} // namespace
} // namespace odl::test
