// The resting values of the hidden MIDI parameters: no value that a host
// derives from a MIDI message, whichever of the common mappings it uses and
// in double or single precision, is taken for one, and a host that keeps
// single precision hands each back exactly.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "platform/vst3/Vst3ParamLayout.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "tests/support/CaseName.h"

namespace
{

using namespace Steinberg::Vst;
using iplug::Vst3ParamLayout;

// A host's normalized value of the data value v (0..2^bits - 1), in the
// precision the host computes it in.
struct Mapping
{
  const char* name;
  int bits;
  double (*inDouble)(int v);
  float (*inFloat)(int v);
};

// A wheel of -1..1 from a 14-bit value, in the ways hosts derive it, before
// (w + 1) / 2 makes it a parameter value.
double WheelBelowAndAbove(int v)
{
  return v < 8192 ? (v - 8192) / 8192.0 : (v - 8192) / 8191.0;
}

const Mapping kMappings[] = {
    {"Over16383", 14, [](int v) { return v / 16383.0; }, [](int v) { return v / 16383.f; }},
    {"Over16384", 14, [](int v) { return v / 16384.0; }, [](int v) { return v / 16384.f; }},
    {"WheelOver8192", 14, [](int v) { return ((v - 8192) / 8192.0 + 1.0) / 2.0; },
     [](int v) { return ((v - 8192) / 8192.f + 1.f) / 2.f; }},
    {"WheelOver8191", 14, [](int v) { return (std::max((v - 8192) / 8191.0, -1.0) + 1.0) / 2.0; },
     [](int v) { return (std::max((v - 8192) / 8191.f, -1.f) + 1.f) / 2.f; }},
    {"WheelBelowAndAbove", 14, [](int v) { return (WheelBelowAndAbove(v) + 1.0) / 2.0; },
     [](int v) { return (static_cast<float>(WheelBelowAndAbove(v)) + 1.f) / 2.f; }},
    {"WheelFromFullScale", 14, [](int v) { return (2.0 * v / 16383.0 - 1.0 + 1.0) / 2.0; },
     [](int v) { return (2.f * v / 16383.f - 1.f + 1.f) / 2.f; }},
    {"Over127", 7, [](int v) { return v / 127.0; }, [](int v) { return v / 127.f; }},
    {"Over128", 7, [](int v) { return v / 128.0; }, [](int v) { return v / 128.f; }},
};

// Pitch bend, channel pressure, volume and other controllers (channel-mode
// ones too) each have their own resting value.
const int kControllers[] = {kPitchBend, kAfterTouch,      kCtrlVolume,     kCtrlModWheel,  kCtrlSustainOnOff,
                            20,         kCtrlAllNotesOff, kCtrlOmniModeOn, kCtrlPolyModeOn};

struct MappingCase
{
  const Mapping* mapping;
  bool single;
};

void PrintTo(const MappingCase& c, std::ostream* os)
{
  *os << c.mapping->name << (c.single ? " in single precision" : " in double precision");
}

class MidiParamResting : public ::testing::TestWithParam<MappingCase>
{
};

TEST_P(MidiParamResting, NoValueAHostDerivesFromAMessageIsTakenForIt)
{
  const MappingCase& c = GetParam();
  int taken = 0;
  std::string first;
  for (int v = 0; v < (1 << c.mapping->bits); ++v)
  {
    const double value = c.single ? static_cast<double>(c.mapping->inFloat(v)) : c.mapping->inDouble(v);
    for (int controller : kControllers)
    {
      if (!Vst3ParamLayout::IsMidiParamResting(controller, value))
        continue;
      if (taken++ == 0)
        first = "controller " + std::to_string(controller) + ", data " + std::to_string(v);
    }
  }
  EXPECT_EQ(taken, 0) << "first: " << first;
}

std::vector<MappingCase> AllMappingCases()
{
  std::vector<MappingCase> out;
  for (const Mapping& m : kMappings)
    for (bool single : {false, true})
      out.push_back({&m, single});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Mappings, MidiParamResting, ::testing::ValuesIn(AllMappingCases()),
                         [](const auto& info)
                         {
                           const MappingCase& c = info.param;
                           return odl::test::CaseName(c.mapping->name, c.single ? "Single" : "Double");
                         });

TEST(MidiParamRestingValues, SurviveASinglePrecisionRoundTrip)
{
  for (int controller = 0; controller < Vst3ParamLayout::kMidiControllers; ++controller)
  {
    const double resting = Vst3ParamLayout::MidiParamResting(controller);
    const double handedBack = static_cast<float>(resting);
    EXPECT_EQ(handedBack, resting) << "controller " << controller;
    EXPECT_TRUE(Vst3ParamLayout::IsMidiParamResting(controller, handedBack)) << "controller " << controller;
  }
}

} // namespace
