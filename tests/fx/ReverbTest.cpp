#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "ReverbTestSignals.h"
#include "engine/fx/Reverb.h"
#include "tests/support/CaseName.h"

using odl::dsp::Reverb;
using odl::test::DecayTimeT30;
using odl::test::DecayValueFor;
using odl::test::MakeReverb;
using odl::test::OctaveBandPass;
using odl::test::ReverbNoise;

namespace
{

enum : unsigned
{
  kMode = 0,
  kPreDelay = 1,
  kDecay = 2,
  kDamping = 3,
  kDiffusion = 4,
  kTone = 5,
  kWidth = 6,
  kMix = 7
};

// P0 values of the three modes.
constexpr double kHall = 0.0;
constexpr double kPlate = 0.5;
constexpr double kRoom = 1.0;

std::string ModeName(double mode)
{
  return mode == kHall ? "Hall" : (mode == kPlate ? "Plate" : "Room");
}

// Wet only, no pre-delay, the loop damping off, full diffusion, the tone
// low-pass at its top (16 kHz), normal width.
std::vector<double> WetOnly(double mode, double decaySeconds)
{
  return {mode, 0.0, DecayValueFor(decaySeconds), 0.0, 1.0, 1.0, 0.5, 1.0};
}

bool IsSubnormal(double v)
{
  return std::fpclassify(v) == FP_SUBNORMAL;
}

struct Stereo
{
  std::vector<double> left;
  std::vector<double> right;
};

// Mono noise (the same sample on both inputs) for `count` samples.
Stereo RunMonoNoise(Reverb& reverb, std::size_t count, std::uint64_t seed, double amplitude = 0.5)
{
  ReverbNoise noise(seed);
  Stereo out;
  out.left.resize(count);
  out.right.resize(count);
  for (std::size_t i = 0; i < count; ++i)
  {
    double l = amplitude * noise.Next();
    double r = l;
    reverb.Process(l, r);
    out.left[i] = l;
    out.right[i] = r;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Decay time, measured in the 500 Hz octave band of the impulse response.

struct DecayCase
{
  std::string name;
  double mode;
  double setSeconds;
  double sampleRate;
  // What the design yields: the hall rings for the set time (its feedback
  // floor of 0.3 holds it at 3 x 0.113875 s / -log10(0.3) = 0.653 s for short
  // settings); the room for half the set time; the plate applies its decay
  // gain twice per half loop, so it rings for half the set time too.
  double expectedSeconds;
};

class ReverbDecayTime : public testing::TestWithParam<DecayCase>
{
};

TEST_P(ReverbDecayTime, MeasuredDecayIsNearWhatTheModeYields)
{
  const DecayCase& c = GetParam();
  auto reverb = MakeReverb(WetOnly(c.mode, c.setSeconds), c.sampleRate);
  const auto count = static_cast<std::size_t>(c.sampleRate * (1.6 * c.expectedSeconds + 0.5));
  OctaveBandPass bandLeft(500.0, c.sampleRate);
  OctaveBandPass bandRight(500.0, c.sampleRate);
  std::vector<double> energy(count);
  for (std::size_t i = 0; i < count; ++i)
  {
    double l = i == 0 ? 1.0 : 0.0;
    double r = l;
    reverb->Process(l, r);
    const double bl = bandLeft.Process(l);
    const double br = bandRight.Process(r);
    energy[i] = bl * bl + br * br;
  }
  const double t30 = DecayTimeT30(energy, c.sampleRate);
  EXPECT_NEAR(t30, c.expectedSeconds, 0.15 * c.expectedSeconds);
}

INSTANTIATE_TEST_SUITE_P(Modes, ReverbDecayTime,
                         testing::Values(DecayCase{"HallTwoSeconds", kHall, 2.0, 48000.0, 2.0},
                                         DecayCase{"HallFiveSeconds", kHall, 5.0, 48000.0, 5.0},
                                         DecayCase{"HallShortestHeldByFeedbackFloor", kHall, 0.3, 48000.0, 0.653},
                                         DecayCase{"HallTwoSecondsAt96kHz", kHall, 2.0, 96000.0, 2.0},
                                         DecayCase{"HallTwoSecondsAt22kHz", kHall, 2.0, 22050.0, 2.0},
                                         DecayCase{"RoomFourSecondsRingsTwo", kRoom, 4.0, 48000.0, 2.0},
                                         DecayCase{"RoomTenSecondsRingsFive", kRoom, 10.0, 48000.0, 5.0},
                                         DecayCase{"RoomFourSecondsAt96kHz", kRoom, 4.0, 96000.0, 2.0},
                                         DecayCase{"PlateFourSecondsRingsTwo", kPlate, 4.0, 48000.0, 2.0},
                                         DecayCase{"PlateTenSecondsRingsFive", kPlate, 10.0, 48000.0, 5.0},
                                         DecayCase{"PlateFourSecondsAt96kHz", kPlate, 4.0, 96000.0, 2.0}),
                         [](const testing::TestParamInfo<DecayCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Properties that hold in every mode.

class ReverbEveryMode : public testing::TestWithParam<double>
{
};

TEST_P(ReverbEveryMode, MonoInputComesOutDecorrelated)
{
  auto reverb = MakeReverb(WetOnly(GetParam(), 2.0));
  const Stereo out = RunMonoNoise(*reverb, 3 * 48000, 11);
  double ll = 0.0, rr = 0.0, lr = 0.0;
  for (std::size_t i = 24000; i < out.left.size(); ++i)
  {
    ll += out.left[i] * out.left[i];
    rr += out.right[i] * out.right[i];
    lr += out.left[i] * out.right[i];
  }
  ASSERT_GT(ll, 0.0);
  ASSERT_GT(rr, 0.0);
  EXPECT_LT(std::fabs(lr / std::sqrt(ll * rr)), 0.2);
}

TEST_P(ReverbEveryMode, WidthZeroMakesTheWetSignalMono)
{
  std::vector<double> params = WetOnly(GetParam(), 2.0);
  params[kWidth] = 0.0;
  auto reverb = MakeReverb(params);
  const Stereo out = RunMonoNoise(*reverb, 48000, 12);
  double energy = 0.0;
  for (std::size_t i = 0; i < out.left.size(); ++i)
  {
    ASSERT_EQ(out.left[i], out.right[i]) << "sample " << i;
    energy += out.left[i] * out.left[i];
  }
  EXPECT_GT(energy, 0.0);
}

TEST_P(ReverbEveryMode, DcInTheInputDoesNotBuildUpInTheOutput)
{
  // The longest decay, where the networks' gain at DC is largest.
  auto reverb = MakeReverb(WetOnly(GetParam(), 10.0));
  const double fs = 48000.0;
  const double inputDc = 0.5;
  double peak = 0.0;
  double sumLeft = 0.0, sumRight = 0.0;
  const int total = 12 * 48000;
  const int measureFrom = total - 48000; // the last second: 220 whole periods of the sine
  for (int i = 0; i < total; ++i)
  {
    double l = inputDc + 0.25 * std::sin(2.0 * std::numbers::pi * 220.0 * i / fs);
    double r = l;
    reverb->Process(l, r);
    peak = std::max({peak, std::fabs(l), std::fabs(r)});
    if (i >= measureFrom)
    {
      sumLeft += l;
      sumRight += r;
    }
  }
  EXPECT_LT(std::fabs(sumLeft / 48000.0), 0.01 * inputDc);
  EXPECT_LT(std::fabs(sumRight / 48000.0), 0.01 * inputDc);
  EXPECT_LT(peak, 4.0);
}

TEST_P(ReverbEveryMode, TailFallsToExactZeroWithoutSubnormals)
{
  // The longest decay with no damping: the slowest tail there is.
  auto reverb = MakeReverb(WetOnly(GetParam(), 10.0));
  ReverbNoise noise(13);
  for (int i = 0; i < 48000; ++i)
  {
    double l = 0.5 * noise.Next();
    double r = 0.5 * noise.Next();
    reverb->Process(l, r);
  }
  // Silence: the output must reach exact zero, stay there, and never pass
  // through the subnormal range on the way.
  const long limit = 240L * 48000L;
  long zeroRun = 0;
  long i = 0;
  for (; i < limit && zeroRun < 3L * 48000L; ++i)
  {
    double l = 0.0;
    double r = 0.0;
    reverb->Process(l, r);
    ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << "sample " << i;
    ASSERT_FALSE(IsSubnormal(l) || IsSubnormal(r)) << "sample " << i;
    zeroRun = (l == 0.0 && r == 0.0) ? zeroRun + 1 : 0;
  }
  EXPECT_EQ(zeroRun, 3L * 48000L) << "still sounding after " << i / 48000 << " s of silence";
}

TEST_P(ReverbEveryMode, MixZeroPassesTheInputBitForBit)
{
  std::vector<double> params = {GetParam(), 1.0, 1.0, 0.3, 0.7, 0.0, 1.0, 0.0};
  auto reverb = MakeReverb(params);
  ReverbNoise noise(14);
  const std::vector<double> specials = {-0.0, 0.0, 1e-310, -1e-300, 1e300, -1.0, 1.0};
  for (int i = 0; i < 20000; ++i)
  {
    const double inL = i < 7 ? specials[static_cast<std::size_t>(i)] : noise.Next();
    const double inR = i < 7 ? specials[static_cast<std::size_t>(6 - i)] : noise.Next();
    double l = inL;
    double r = inR;
    reverb->Process(l, r);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(l), std::bit_cast<std::uint64_t>(inL)) << "sample " << i;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(r), std::bit_cast<std::uint64_t>(inR)) << "sample " << i;
    if (i == 10000) // a mode change on the way changes nothing either
      reverb->SetParam(kMode, GetParam() == kHall ? kRoom : kHall);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ReverbEveryMode, testing::Values(kHall, kPlate, kRoom),
                         [](const testing::TestParamInfo<double>& info) { return ModeName(info.param); });

// ---------------------------------------------------------------------------
// Prepare brings back a fresh instance; Reset clears every line and state but
// lets the modulation LFOs run on.

class ReverbClearing : public testing::TestWithParam<std::tuple<double, bool>>
{
};

// Plays noise through every mode, leaving it in the middle of a crossfade with
// the other two cores sounding. amplitude 0 plays the same span in silence.
void PlayThroughModeChanges(Reverb& reverb, double mode, double amplitude)
{
  RunMonoNoise(reverb, 30000, 21, amplitude);
  reverb.SetParam(kMode, mode == kHall ? kRoom : kHall);
  RunMonoNoise(reverb, 500, 22, amplitude);
  reverb.SetParam(kMode, mode == kPlate ? kRoom : kPlate);
  RunMonoNoise(reverb, 500, 23, amplitude);
  reverb.SetParam(kMode, mode);
  RunMonoNoise(reverb, 100, 24, amplitude);
}

bool SameOutput(const Stereo& a, const Stereo& b)
{
  return a.left == b.left && a.right == b.right;
}

TEST_P(ReverbClearing, PrepareRendersWhatAFreshInstanceRendersAndResetKeepsTheLfosRunning)
{
  const auto [mode, viaPrepare] = GetParam();
  const std::vector<double> params = {mode, 0.13, 0.7, 0.4, 0.8, 0.6, 0.5, 0.7};
  auto used = MakeReverb(params);
  PlayThroughModeChanges(*used, mode, 0.5);
  // The same span heard in silence: its lines hold nothing, its LFOs stand
  // where the used instance's stand.
  auto silentTwin = MakeReverb(params);
  PlayThroughModeChanges(*silentTwin, mode, 0.0);
  if (viaPrepare)
    used->Prepare(48000.0);
  else
  {
    used->Reset();
    silentTwin->Reset();
  }

  auto fresh = MakeReverb(params);
  const Stereo a = RunMonoNoise(*used, 2 * 48000, 25);
  const Stereo freshOut = RunMonoNoise(*fresh, 2 * 48000, 25);
  if (viaPrepare)
  {
    EXPECT_TRUE(SameOutput(a, freshOut));
    return;
  }
  const Stereo twinOut = RunMonoNoise(*silentTwin, 2 * 48000, 25);
  EXPECT_TRUE(SameOutput(a, twinOut)) << "Reset left something of the old sound in a line or state";
  EXPECT_FALSE(SameOutput(a, freshOut)) << "Reset restarted the modulation";
}

INSTANTIATE_TEST_SUITE_P(Modes, ReverbClearing,
                         testing::Combine(testing::Values(kHall, kPlate, kRoom), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<double, bool>>& info) {
                           return ModeName(std::get<0>(info.param)) + (std::get<1>(info.param) ? "Prepare" : "Reset");
                         });

// ---------------------------------------------------------------------------
// Mode changes.

TEST(ReverbModeChange, HallToRoomCrossfadesLinearlyOverFiftyMilliseconds)
{
  auto reverb = MakeReverb(WetOnly(kHall, 2.0));
  RunMonoNoise(*reverb, 4800, 31);
  reverb->SetParam(kMode, kRoom);
  EXPECT_EQ(reverb->GetMode(), Reverb::Mode::Room);
  const int steps = 2400; // 50 ms at 48 kHz
  for (int n = 1; n <= steps; ++n)
  {
    RunMonoNoise(*reverb, 1, 32 + static_cast<std::uint64_t>(n));
    ASSERT_NEAR(reverb->GetCoreGain(Reverb::Mode::Hall), 1.0 - static_cast<double>(n) / steps, 1e-9) << n;
    ASSERT_NEAR(reverb->GetCoreGain(Reverb::Mode::Room), static_cast<double>(n) / steps, 1e-9) << n;
  }
  EXPECT_EQ(reverb->GetCoreGain(Reverb::Mode::Hall), 0.0);
  EXPECT_EQ(reverb->GetCoreGain(Reverb::Mode::Room), 1.0);
  EXPECT_EQ(reverb->GetCoreGain(Reverb::Mode::Plate), 0.0);
}

TEST(ReverbModeChange, HallLeftAndChosenAgainWithinTwentyMillisecondsKeepsItsTail)
{
  // Two identical halls fed the same signal; one goes to Plate and back to
  // Hall 10 ms later. Its hall is not reset (still fading out), so once the
  // crossfades are over both render the same tail.
  const std::vector<double> params = WetOnly(kHall, 3.0);
  auto reference = MakeReverb(params);
  auto switched = MakeReverb(params);
  RunMonoNoise(*reference, 24000, 41);
  RunMonoNoise(*switched, 24000, 41);

  switched->SetParam(kMode, kPlate);
  RunMonoNoise(*reference, 480, 42);
  RunMonoNoise(*switched, 480, 42);
  EXPECT_NEAR(switched->GetCoreGain(Reverb::Mode::Hall), 0.8, 1e-9);
  switched->SetParam(kMode, kHall);
  RunMonoNoise(*reference, 2400, 43);
  RunMonoNoise(*switched, 2400, 43);
  ASSERT_EQ(switched->GetCoreGain(Reverb::Mode::Hall), 1.0);
  ASSERT_EQ(switched->GetCoreGain(Reverb::Mode::Plate), 0.0);

  // Silence in: the tails alone.
  const Stereo a = RunMonoNoise(*reference, 48000, 44, 0.0);
  const Stereo b = RunMonoNoise(*switched, 48000, 44, 0.0);
  double energy = 0.0;
  for (std::size_t i = 0; i < a.left.size(); ++i)
  {
    ASSERT_NEAR(b.left[i], a.left[i], 1e-12) << "sample " << i;
    ASSERT_NEAR(b.right[i], a.right[i], 1e-12) << "sample " << i;
    energy += a.left[i] * a.left[i];
  }
  EXPECT_GT(energy, 1.0);
}

// ---------------------------------------------------------------------------
// Parameters.

struct ModeValueCase
{
  double value;
  Reverb::Mode expected;
};

class ReverbModeValue : public testing::TestWithParam<ModeValueCase>
{
};

TEST_P(ReverbModeValue, RoundsHalfAwayFromZeroAfterClamping)
{
  auto reverb = std::make_unique<Reverb>();
  reverb->SetParam(kMode, GetParam().value);
  EXPECT_EQ(reverb->GetMode(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ReverbModeValue,
    testing::Values(ModeValueCase{0.0, Reverb::Mode::Hall}, ModeValueCase{0.2499, Reverb::Mode::Hall},
                    ModeValueCase{0.25, Reverb::Mode::Plate}, ModeValueCase{0.7499, Reverb::Mode::Plate},
                    ModeValueCase{0.75, Reverb::Mode::Room}, ModeValueCase{1.0, Reverb::Mode::Room},
                    ModeValueCase{7.0, Reverb::Mode::Room}, ModeValueCase{-2.0, Reverb::Mode::Hall},
                    ModeValueCase{std::nan(""), Reverb::Mode::Hall}),
    [](const auto& info)
    {
      const auto& c = info.param;
      return odl::test::CaseName("Value", c.value);
    });

TEST(ReverbParams, ConstructedAsPlateThatPassesTheInput)
{
  auto reverb = std::make_unique<Reverb>();
  EXPECT_EQ(reverb->GetMode(), Reverb::Mode::Plate);
  EXPECT_EQ(reverb->GetCoreGain(Reverb::Mode::Plate), 1.0);
  // Usable before Prepare; dry 1 and wet 0 by default.
  ReverbNoise noise(51);
  for (int i = 0; i < 1000; ++i)
  {
    const double in = noise.Next();
    double l = in;
    double r = -in;
    reverb->Process(l, r);
    ASSERT_EQ(l, in);
    ASSERT_EQ(r, -in);
  }
}

TEST(ReverbParams, PreDelayOfTwoHundredMillisecondsDelaysTheWetOnsetBy9600Samples)
{
  auto onset = [](double preDelay)
  {
    std::vector<double> params = WetOnly(kHall, 1.0);
    params[kPreDelay] = preDelay;
    auto reverb = MakeReverb(params);
    double l = 1.0;
    double r = 1.0;
    reverb->Process(l, r); // carries the dry bleed of cos(pi/2), about 6e-17
    for (int i = 1; i < 20000; ++i)
    {
      l = 0.0;
      r = 0.0;
      reverb->Process(l, r);
      if (l != 0.0 || r != 0.0)
        return i;
    }
    return -1;
  };
  const int without = onset(0.0);
  ASSERT_GE(without, 0);
  EXPECT_EQ(onset(1.0), without + 9600);
}

TEST(ReverbParams, PreDelayIsLimitedToWhatItsRingHoldsAt400kHz)
{
  auto reverb = MakeReverb({kPlate, 1.0}, 400000.0);
  EXPECT_EQ(reverb->GetPreDelaySamples(), 65532.0);
}

TEST(ReverbParams, IndicesPastP7ChangeNothing)
{
  const std::vector<double> params = WetOnly(kRoom, 1.5);
  auto reference = MakeReverb(params);
  auto poked = MakeReverb(params);
  poked->SetParam(8, 0.9);
  poked->SetParam(1000, 0.1);
  const Stereo a = RunMonoNoise(*reference, 9600, 61);
  const Stereo b = RunMonoNoise(*poked, 9600, 61);
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.right, b.right);
}

TEST(ReverbParams, DecayDampingAndDiffusionReachTheCoresThatAreNotPlaying)
{
  // Set while in Plate; a later change to Hall must find them in place.
  auto set = MakeReverb({kPlate, 0.0, DecayValueFor(2.0), 0.0, 1.0, 1.0, 0.5, 1.0});
  set->SetParam(kMode, kHall);
  auto direct = MakeReverb(WetOnly(kHall, 2.0));
  set->Reset(); // ends the crossfade; both now run a cleared hall
  const Stereo a = RunMonoNoise(*set, 9600, 62);
  const Stereo b = RunMonoNoise(*direct, 9600, 62);
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.right, b.right);
}

// ---------------------------------------------------------------------------
// Robustness.

class ReverbExtremes : public testing::TestWithParam<std::tuple<double, double, double>>
{
};

TEST_P(ReverbExtremes, StaysFiniteAndBoundedAtEveryRateAndSetting)
{
  const auto [mode, sampleRate, corner] = GetParam();
  // corner 0: everything at its lowest; 1: everything at its highest.
  auto reverb = MakeReverb({mode, corner, corner, corner, corner, corner, corner, 1.0}, sampleRate);
  const auto count = static_cast<std::size_t>(2.0 * sampleRate);
  ReverbNoise noise(71);
  double peak = 0.0;
  for (std::size_t i = 0; i < count; ++i)
  {
    double l = noise.Next();
    double r = noise.Next();
    reverb->Process(l, r);
    ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << "sample " << i;
    ASSERT_FALSE(IsSubnormal(l) || IsSubnormal(r)) << "sample " << i;
    peak = std::max({peak, std::fabs(l), std::fabs(r)});
  }
  EXPECT_LT(peak, 10.0);
  EXPECT_GT(peak, 0.0);
}

INSTANTIATE_TEST_SUITE_P(RatesAndCorners, ReverbExtremes,
                         testing::Combine(testing::Values(kHall, kPlate, kRoom),
                                          testing::Values(22050.0, 44100.0, 192000.0, 384000.0),
                                          testing::Values(0.0, 1.0)),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName(std::get<0>(c) == kHall    ? "Hall"
                                                      : std::get<0>(c) == kPlate ? "Plate"
                                                                                 : "Room",
                                                      "Rate", std::get<1>(c), "Corner", std::get<2>(c));
                         });

// Besides the non-finite samples that no effect may keep (the effect
// contract), the reverb holds an absurdly large finite one at its input limit,
// so that it cannot overflow the networks either.
TEST(ReverbRobustness, NonFiniteInputDoesNotPoisonTheTail)
{
  auto reverb = MakeReverb(WetOnly(kHall, 2.0));
  RunMonoNoise(*reverb, 4800, 81);
  double l = std::nan("");
  double r = INFINITY;
  reverb->Process(l, r);
  l = -INFINITY;
  r = 1e308;
  reverb->Process(l, r);
  const Stereo out = RunMonoNoise(*reverb, 48000, 82);
  for (std::size_t i = 0; i < out.left.size(); ++i)
    ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << "sample " << i;
}

} // namespace
