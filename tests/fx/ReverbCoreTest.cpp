#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "engine/fx/HallCore.h"
#include "engine/fx/PlateCore.h"
#include "engine/fx/ReverbRing.h"
#include "engine/fx/RoomCore.h"
#include "tests/support/CaseName.h"

using odl::dsp::HallCore;
using odl::dsp::PlateCore;
using odl::dsp::ReverbCore;
using odl::dsp::ReverbRing;
using odl::dsp::RoomCore;

namespace
{

// ---------------------------------------------------------------------------
// The ring that clears in constant time.

TEST(ReverbRing, ClearedRingReadsSilenceUntilWrittenAgain)
{
  ReverbRing<8> ring;
  for (int i = 1; i <= 11; ++i)
    ring.Write(i);
  ring.Clear();
  EXPECT_EQ(ring.WriteIndex(), 0u);
  for (std::uint32_t position = 0; position < 8; ++position)
    EXPECT_EQ(ring.At(position), 0.0) << position;

  ring.Write(100.0);
  ring.Write(101.0);
  ring.Write(102.0);
  EXPECT_EQ(ring.Delayed(1), 102.0);
  EXPECT_EQ(ring.Delayed(2), 101.0);
  EXPECT_EQ(ring.Delayed(3), 100.0);
  for (std::uint32_t delay = 4; delay <= 8; ++delay)
    EXPECT_EQ(ring.Delayed(delay), 0.0) << delay;

  // Once the ring has gone round, every position holds a real sample again.
  for (int i = 103; i <= 107; ++i)
    ring.Write(i);
  for (std::uint32_t delay = 1; delay <= 8; ++delay)
    EXPECT_EQ(ring.Delayed(delay), 108.0 - delay) << delay;
}

TEST(ReverbRing, InterpolatesBetweenNeighboursAcrossTheWrap)
{
  ReverbRing<8> ring;
  for (int i = 0; i < 8; ++i)
    ring.Write(10.0 * i); // the write index is back at 0
  // 1.25 samples behind: a quarter of the way from the latest (70) to the one before (60).
  EXPECT_DOUBLE_EQ(ring.InterpolatedBehind(1.25), 67.5);
  // 0.5 behind lies between the latest sample (position 7) and the oldest (position 0).
  EXPECT_DOUBLE_EQ(ring.InterpolatedBehind(0.5), 35.0);
}

// ---------------------------------------------------------------------------
// Feedback limits of the three cores.

struct FeedbackCase
{
  std::string name;
  double (*feedbackFor)(double seconds);
  double seconds;
  double expected;
};

template <class Core> double FeedbackFor(double seconds)
{
  auto core = std::make_unique<Core>();
  core->SetDecay(seconds);
  core->Prepare(48000.0);
  return core->GetFeedback();
}

class ReverbCoreFeedback : public testing::TestWithParam<FeedbackCase>
{
};

TEST_P(ReverbCoreFeedback, FollowsTheDecayWithinItsLimits)
{
  EXPECT_NEAR(GetParam().feedbackFor(GetParam().seconds), GetParam().expected, 5e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Cores, ReverbCoreFeedback,
    testing::Values(
        // 10^(-0.341625 / 0.3) = 0.0726 is raised to the floor, as is every decay below about 0.653 s.
        FeedbackCase{"HallShortestDecayIsRaisedToTheFloor", &FeedbackFor<HallCore>, 0.3, 0.3},
        FeedbackCase{"HallJustBelowFloorDecay", &FeedbackFor<HallCore>, 0.65, 0.3},
        FeedbackCase{"HallLongestDecay", &FeedbackFor<HallCore>, 10.0, 0.9243},
        FeedbackCase{"HallCeiling", &FeedbackFor<HallCore>, 1000.0, 0.99},
        // The room stores half the time: 10^(-0.088875 / 5) = 0.960.
        FeedbackCase{"RoomLongestDecay", &FeedbackFor<RoomCore>, 10.0, 0.960},
        FeedbackCase{"RoomCeiling", &FeedbackFor<RoomCore>, 1000.0, 0.97},
        FeedbackCase{"PlateShortestDecayIsRaisedToTheFloor", &FeedbackFor<PlateCore>, 0.3, 0.05},
        FeedbackCase{"PlateLongestDecay", &FeedbackFor<PlateCore>, 10.0, 0.7786},
        FeedbackCase{"PlateCeiling", &FeedbackFor<PlateCore>, 1000.0, 0.95},
        FeedbackCase{"NanDecayCountsAsTheShortest", &FeedbackFor<HallCore>, std::nan(""), 0.3}),
    [](const testing::TestParamInfo<FeedbackCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Damping: the loop low-pass cutoffs at both ends of the range.

// The cutoff in Hz behind a one-pole coefficient 1 - exp(-2 pi fc / fs).
double CutoffOf(double coefficient, double sampleRate)
{
  return -std::log(1.0 - coefficient) * sampleRate / (2.0 * std::numbers::pi);
}

// Octaves by which the hall's and the room's lines spread around the base cutoff.
constexpr double kLineOctaves[8] = {-1.0 / 4.0, 1.0 / 8.0,  1.0 / 4.0, -1.0 / 8.0,
                                    -1.0 / 6.0, 1.0 / 24.0, 1.0 / 6.0, -1.0 / 24.0};

struct DampingCase
{
  double damping;
  double hallAndPlateHz;
  double roomHz;
};

class ReverbCoreDamping : public testing::TestWithParam<DampingCase>
{
};

TEST_P(ReverbCoreDamping, SetsTheLoopCutoff)
{
  const double fs = 96000.0;
  auto hall = std::make_unique<HallCore>();
  auto plate = std::make_unique<PlateCore>();
  auto room = std::make_unique<RoomCore>();
  hall->Prepare(fs);
  plate->Prepare(fs);
  room->Prepare(fs);
  hall->SetDamping(GetParam().damping);
  plate->SetDamping(GetParam().damping);
  room->SetDamping(GetParam().damping);

  const double hallHz = GetParam().hallAndPlateHz;
  const double roomHz = GetParam().roomHz;
  EXPECT_NEAR(CutoffOf(plate->GetDampingCoefficient(), fs), hallHz, 1e-6 * hallHz);
  for (std::size_t k = 0; k < 8; ++k)
  {
    EXPECT_NEAR(CutoffOf(hall->GetDampingCoefficient(k), fs), hallHz * std::exp2(kLineOctaves[k]), 1e-6 * hallHz);
    EXPECT_NEAR(CutoffOf(room->GetDampingCoefficient(k), fs), roomHz * std::exp2(kLineOctaves[k]), 1e-6 * roomHz);
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, ReverbCoreDamping,
                         testing::Values(DampingCase{0.0, 16000.0, 8000.0}, DampingCase{1.0, 200.0, 200.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Damping", c.damping);
                         });

// ---------------------------------------------------------------------------
// Diffusion 0 turns every diffuser into a plain delay of its length: the
// response starts later by the sum of the diffusers' lengths.

struct DiffuserCase
{
  std::string name;
  std::unique_ptr<ReverbCore> (*make)();
  // Sum of the diffuser lengths at 48 kHz, from their times (or, for the
  // plate, their lengths at 29761 Hz), each rounded to whole samples.
  int diffuserSamples;
};

template <class Core> std::unique_ptr<ReverbCore> Make()
{
  return std::make_unique<Core>();
}

class ReverbCoreDiffusion : public testing::TestWithParam<DiffuserCase>
{
};

int Onset(ReverbCore& core)
{
  for (int i = 0; i < 48000; ++i)
  {
    double l = 0.0;
    double r = 0.0;
    core.Process(i == 0 ? 1.0 : 0.0, l, r);
    if (std::fabs(l) > 1e-9 || std::fabs(r) > 1e-9)
      return i;
  }
  return -1;
}

TEST_P(ReverbCoreDiffusion, ZeroDiffusionMakesTheDiffusersPlainDelays)
{
  auto diffused = GetParam().make();
  auto plain = GetParam().make();
  diffused->SetDiffusion(1.0);
  plain->SetDiffusion(0.0);
  diffused->Prepare(48000.0);
  plain->Prepare(48000.0);
  const int withDiffusion = Onset(*diffused);
  ASSERT_GE(withDiffusion, 0);
  EXPECT_EQ(Onset(*plain), withDiffusion + GetParam().diffuserSamples);
}

INSTANTIATE_TEST_SUITE_P(Cores, ReverbCoreDiffusion,
                         testing::Values(DiffuserCase{"Hall", &Make<HallCore>, 226 + 470 + 840 + 1507},
                                         DiffuserCase{"Plate", &Make<PlateCore>, 229 + 173 + 611 + 447},
                                         DiffuserCase{"Room", &Make<RoomCore>, 34 + 425 + 1042}),
                         [](const testing::TestParamInfo<DiffuserCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Extreme rates.

TEST(ReverbCoreRates, LinesThatWouldOutgrowTheirRingsAt384kHzAreHeldAtTheLongestTheyAllow)
{
  auto hall = std::make_unique<HallCore>();
  auto room = std::make_unique<RoomCore>();
  hall->Prepare(384000.0);
  room->Prepare(384000.0);
  EXPECT_EQ(hall->GetLineLength(0), 24960u); // 0.065 s fits
  EXPECT_EQ(hall->GetLineLength(7), HallCore::kMaxLineLength);
  EXPECT_EQ(room->GetLineLength(0), 7296u); // 0.019 s fits
  EXPECT_EQ(room->GetLineLength(7), RoomCore::kMaxLineLength);
}

TEST(ReverbCoreRates, ARateThatIsNotPositiveMeans48kHz)
{
  auto atZero = std::make_unique<HallCore>();
  auto atNan = std::make_unique<HallCore>();
  atZero->Prepare(0.0);
  atNan->Prepare(std::nan(""));
  EXPECT_EQ(atZero->GetLineLength(0), 3120u);
  EXPECT_EQ(atNan->GetLineLength(0), 3120u);
  EXPECT_EQ(atZero->GetDiffuserLength(3), 1507u);
}

} // namespace
