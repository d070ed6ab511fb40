/*
 * Checks how parameter values become engine values. It covers the breakpoint-table functions, the
 * two sustain settings reaching the envelopes of a voice, the assign-mode mapping and the output
 * gain. The table cases call the functions directly. The other tests set parameters on a
 * TestOndrel, render at least one sample where the engine must pick them up, then read engine
 * state back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "OndrelTestSupport.h"
#include "core/ParamIndex.h"
#include "core/PatchDispatch.h"
#include "tests/support/CaseName.h"

using namespace odl;
using odl::test::TestOndrel;

// One row of the table test: the function under test, its input, and the value it must return
// within 1e-6; `what` labels a failure and gives the case its name.
struct TableCase
{
  const char* what;
  double (*fn)(double);
  double in;
  double expected;
};

class EngineTables : public ::testing::TestWithParam<TableCase>
{
};

// Values worked out by hand from the breakpoint tables in core/PatchDispatch.cpp.
TEST_P(EngineTables, MatchTheDispatchBreakpointTables)
{
  const TableCase c = GetParam();
  EXPECT_NEAR(c.fn(c.in), c.expected, 1e-6) << c.what;
}

// A NaN input to VcfEnvAmountAt is expected to give the same value as 100. The dynamics case
// expects straight-line interpolation: 0.7 lies 0.18 of the way into a segment from 0.52 to 0.78,
// adding 0.18 / 0.26 * 0.231 to 0.58.
INSTANTIATE_TEST_SUITE_P(Points, EngineTables,
                         ::testing::Values(TableCase{"VCF env amount at 10", VcfEnvAmountAt, 10, 8.408},
                                           TableCase{"VCF env amount at 100", VcfEnvAmountAt, 100, 82.34},
                                           TableCase{"VCF env amount at NaN", VcfEnvAmountAt, std::nan(""), 82.34},
                                           TableCase{"ENV-1 VCF attack factor at 50", Env1VcfAttackFactorAt, 50, 0.68},
                                           TableCase{"ENV-2 sustain at 50", Env2SustainAt, 50, 0.3125},
                                           TableCase{"ENV-2 key follow at 100", Env2KeyFollowAt, 100, 1.021178},
                                           TableCase{"random clock at 100", Lfo1RandomClockAt, 100, 124.449},
                                           TableCase{"random clock at 50", Lfo1RandomClockAt, 50, 0.745},
                                           TableCase{"dynamics level at 0.7", DynamicsLevelAt, 0.7,
                                                     0.58 + (0.7 - 0.52) / 0.26 * 0.231},
                                           TableCase{"ENV-1 attack at 0.5", EnvAttackTimeMs, 0.5, 206.625},
                                           TableCase{"ENV-1 decay at 0.5", EnvDecayTimeMs, 0.5, 388.8438}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName(c.what);
                         });

namespace
{
// Reads envelopes of voice 5 in the upper layer: 0 Env1, 1 Env1Vcf, 2 Env2, and any other value
// Env2Vcf. The const_casts reach the non-const voice accessors.
const dsp::Envelope& Env(const TestOndrel& plug, int which)
{
  const dsp::Voice& v = const_cast<dsp::LayerEngine&>(plug.UpperLayer()).GetVoice(5);
  dsp::Voice& mv = const_cast<dsp::Voice&>(v);
  switch (which)
  {
  case 0:
    return mv.Env1();
  case 1:
    return mv.Env1Vcf();
  case 2:
    return mv.Env2();
  default:
    return mv.Env2Vcf();
  }
}
} // namespace

TEST(ToneDispatch, SustainSettingsReachBothEnvelopesOfTheirKind)
{
  auto plug = TestOndrel::Make();
  std::vector<double> l, r;
  plug->SetParameterValue(kUpperTone + 23, 0.5); // "ENV1 Sustain": through its shape
  plug->SetParameterValue(kUpperTone + 29, 0.5); // "ENV2 Sustain": through the engine table
  // One rendered sample is enough for the parameter changes to reach the voices.
  plug->Render(1, l, r);
  EXPECT_NEAR(Env(*plug, 0).Sustain(), 0.356732, 1e-6);
  EXPECT_NEAR(Env(*plug, 1).Sustain(), 0.356732, 1e-6);
  // The ENV-2 pair matches the table case "ENV-2 sustain at 50".
  EXPECT_NEAR(Env(*plug, 2).Sustain(), 0.3125, 1e-9);
  EXPECT_NEAR(Env(*plug, 3).Sustain(), 0.3125, 1e-9);
}

// The modes as tests/fixtures/param_layout.tsv lists them: Solo, Unison-1,
// Unison-2, Poly-1, Poly-2, spread over the normalized range.
TEST(PatchDispatch, AssignModeValuesMatchTheLayoutTable)
{
  struct Case
  {
    double normalized;
    dsp::AssignMode mode;
  } cases[] = {{0.0, dsp::AssignMode::Solo}, {1.0, dsp::AssignMode::Poly2}, {0.75, dsp::AssignMode::Poly1}};
  for (const auto& c : cases)
  {
    auto plug = TestOndrel::Make();
    std::vector<double> l, r;
    plug->SetParameterValue(kAssignMode, c.normalized);
    plug->Render(1, l, r);
    EXPECT_EQ(plug->UpperLayer().GetAssignMode(), c.mode) << c.normalized;
  }
}

TEST(OutputGain, MasterAndPatchVolumeMultiply)
{
  auto plug = TestOndrel::Make();
  plug->GetParam(kMaster)->Set(0.0);
  plug->GetParam(kPatchVolume)->Set(-6.0);
  plug->OnReset();
  double left = 1.0, right = 1.0;
  plug->OutputStage(left, right); // the DC blocker passes the first sample whole
  // 0.1151292546497 is ln(10) / 20, so this is 10^(-6/20), the -6 dB patch volume times the 0 dB
  // master.
  EXPECT_NEAR(left, std::exp(-6.0 * 0.1151292546497), 1e-12);
  EXPECT_NEAR(left, 0.50119, 1e-5);
}
