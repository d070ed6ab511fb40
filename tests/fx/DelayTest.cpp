/*
 * Tests the stereo Delay through its public interface. Each test prepares a Delay at a sample rate
 * and sets normalised parameters by index. Most then call Reset and drive the delay one sample at
 * a time, usually with a unit impulse, checking where echoes land and how loud they are.
 * Parameterised suites cover line and crossfade sizes, echo timing in both time modes, feedback
 * decay, the tone filter's corner, ping-pong width and decay at full feedback.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "engine/fx/Delay.h"
#include "engine/fx/StepDivisionTable.h"
#include "tests/support/CaseName.h"

using odl::dsp::Delay;

namespace
{
// Parameter indices as passed to SetParam; indices 8 and above are ignored, as the clamping test
// checks.
enum : unsigned
{
  kMode = 0,
  kSyncTime = 1,
  kFreeTime = 2,
  kStereo = 3,
  kFeedback = 4,
  kTone = 5,
  kWidth = 6,
  kMix = 7
};

// The normalised Free time value for a time in ms (2000^v ms).
double FreeTimeValue(double ms)
{
  // Inverts 2000^v: v = ln(ms) / ln(2000), so 1 ms gives 0, 2000 ms gives 1 and 350 ms gives about
  // 0.77.
  return std::log(ms) / std::log(2000.0);
}

// Left and right outputs for a unit impulse on both inputs at sample 0.
struct Response
{
  std::vector<double> left;
  std::vector<double> right;
};

// Process overwrites l and r in place, so each call's outputs are read back from the same
// variables that carried the input; both channels get 1 at sample 0 and 0 after.
Response ImpulseResponse(Delay& d, int samples)
{
  Response r;
  r.left.resize(static_cast<std::size_t>(samples));
  r.right.resize(static_cast<std::size_t>(samples));
  for (int n = 0; n < samples; ++n)
  {
    double l = n == 0 ? 1.0 : 0.0;
    double rr = l;
    d.Process(l, rr);
    r.left[static_cast<std::size_t>(n)] = l;
    r.right[static_cast<std::size_t>(n)] = rr;
  }
  return r;
}

// Returns the first index of the largest magnitude at or after from; the strict comparison keeps
// the earlier index on ties.
int IndexOfLargest(const std::vector<double>& v, int from)
{
  int best = from;
  for (int i = from; i < static_cast<int>(v.size()); ++i)
  {
    if (std::fabs(v[static_cast<std::size_t>(i)]) > std::fabs(v[static_cast<std::size_t>(best)]))
      best = i;
  }
  return best;
}
} // namespace

// Without Prepare there is no line, and even full mix returns the input exactly.
TEST(Delay, UnpreparedPassesAudioUnchanged)
{
  Delay d;
  d.SetParam(kMix, 1.0);
  double l = 0.3, r = -0.7;
  d.Process(l, r);
  EXPECT_EQ(l, 0.3);
  EXPECT_EQ(r, -0.7);
}

// 2.5 s at 48 kHz is 120000 samples; a rate of 0 is treated as 48000, and 10 Hz would give 25
// samples, so the line is raised to its 64-sample floor.
TEST(Delay, LinesHoldTwoAndAHalfSecondsAtLeast64Samples)
{
  Delay d;
  d.Prepare(48000.0);
  EXPECT_EQ(d.GetLineLength(), 120000);
  d.Prepare(0.0); // means 48000
  EXPECT_EQ(d.GetLineLength(), 120000);
  d.Prepare(10.0);
  EXPECT_EQ(d.GetLineLength(), 64);
}

struct LengthCase
{
  const char* name;
  double sampleRate;
  int line;
  int crossfade;
};

void PrintTo(const LengthCase& c, std::ostream* os)
{
  *os << c.name;
}

class DelayLengths : public ::testing::TestWithParam<LengthCase>
{
};

// The sizes are computed without overflow at any rate: where 2.5 s (or 20 ms)
// of samples would not fit an int, they stay at the largest int.
TEST_P(DelayLengths, FitTheRateOrStayAtTheLargestInt)
{
  const LengthCase& c = GetParam();
  // Both sizes are static functions of the rate, so they are checked without a Delay.
  EXPECT_EQ(Delay::LineLength(c.sampleRate), c.line);
  EXPECT_EQ(Delay::CrossfadeLength(c.sampleRate), c.crossfade);
}

constexpr int kLargestInt = std::numeric_limits<int>::max();

INSTANTIATE_TEST_SUITE_P(
    Rates, DelayLengths,
    ::testing::Values(LengthCase{"Rate48k", 48000.0, 120000, 960}, LengthCase{"Rate10Hz", 10.0, 64, 1},
                      LengthCase{"ValidatorsRate", 1234567.8, 3086420, 24691},
                      LengthCase{"StillFits", 858993458.0, 2147483645, 17179869},
                      LengthCase{"JustTooLong", 858993459.0, kLargestInt, 17179869},
                      LengthCase{"Rate1GHz", 1e9, kLargestInt, 20000000},
                      LengthCase{"Rate1THz", 1e12, kLargestInt, kLargestInt},
                      LengthCase{"Infinite", std::numeric_limits<double>::infinity(), kLargestInt, kLargestInt}),
    [](const auto& info) { return std::string(info.param.name); });

struct EchoCase
{
  const char* name;
  double sampleRate;
  bool free;
  double timeValue; // P2 when free, P1 when synced
  double tempoBpm;
  int expectedSamples;
};

class DelayEchoPosition : public ::testing::TestWithParam<EchoCase>
{
};

// Free times are 2000^v ms, for example 350 ms x 48 = 16800 samples; synced times are beats at the
// tempo, for example 6000 samples at 120 bpm and 48 kHz is a quarter of a 24000-sample beat.
TEST_P(DelayEchoPosition, FirstEchoArrivesAfterTheSetTime)
{
  const EchoCase c = GetParam();
  Delay d;
  d.Prepare(c.sampleRate);
  d.SetTempo(c.tempoBpm);
  d.SetParam(kMode, c.free ? 1.0 : 0.0);
  d.SetParam(c.free ? kFreeTime : kSyncTime, c.timeValue);
  d.SetParam(kMix, 1.0);
  d.Reset(); // no crossfade from the default time
  // Running 200 samples past the expected echo lets IndexOfLargest catch any later, larger peak.
  const Response r = ImpulseResponse(d, c.expectedSamples + 200);
  EXPECT_EQ(IndexOfLargest(r.left, 0), c.expectedSamples);
  EXPECT_NEAR(r.left[static_cast<std::size_t>(c.expectedSamples)], 1.0, 1e-6);
  EXPECT_NEAR(r.right[static_cast<std::size_t>(c.expectedSamples)], 1.0, 1e-6);
}

// The last case asks for 144000 samples if the step is two beats at 40 bpm (3 s), more than the
// 120000-sample line, so the echo is held at 119996.
INSTANTIATE_TEST_SUITE_P(
    Cases, DelayEchoPosition,
    ::testing::Values(EchoCase{"Free350msAt48k", 48000.0, true, FreeTimeValue(350.0), 120.0, 16800},
                      EchoCase{"Free1msAt48k", 48000.0, true, 0.0, 120.0, 48},
                      EchoCase{"Free2000msAt48k", 48000.0, true, 1.0, 120.0, 96000},
                      EchoCase{"Free100msAt22k", 22050.0, true, FreeTimeValue(100.0), 120.0, 2205},
                      EchoCase{"SyncSixteenthAt120", 48000.0, false, 3.0 / 11.0, 120.0, 6000},
                      EchoCase{"SyncQuarterAt90At44k", 44100.0, false, 9.0 / 11.0, 90.0, 29400},
                      EchoCase{"SyncSixtyFourthAt300At384k", 384000.0, false, 0.0, 300.0, 4800},
                      EchoCase{"SyncHalfAt40IsHeldAtTheLineEnd", 48000.0, false, 1.0, 40.0, 119996}),
    [](const ::testing::TestParamInfo<EchoCase>& info) { return std::string(info.param.name); });

// The default step, 1/16 at 120 bpm, is 6000 samples; halving the tempo doubles it to 12000 and
// starts a crossfade, while tempos of 0 and NaN leave the tempo at 60.
TEST(Delay, SyncedTimeFollowsTheTempoWithACrossfade)
{
  Delay d;
  d.Prepare(48000.0);
  ASSERT_DOUBLE_EQ(d.GetDelaySamples(), 6000.0); // 1/16 at 120 bpm
  d.SetTempo(60.0);
  EXPECT_DOUBLE_EQ(d.GetDelaySamples(), 12000.0);
  EXPECT_TRUE(d.IsCrossfading());
  d.SetTempo(0.0); // ignored
  d.SetTempo(std::nan(""));
  EXPECT_DOUBLE_EQ(d.GetTempoBpm(), 60.0);
}

// Delay keeps its own copy of the step lengths in beats, and each entry must equal the shared
// table's entry at the same index.
TEST(Delay, OwnStepLengthsMatchTheSharedTable)
{
  for (int i = 0; i < odl::dsp::StepDivisionTable::kCount; ++i)
    EXPECT_EQ(Delay::kStepBeats[static_cast<std::size_t>(i)],
              odl::dsp::StepDivisionTable::kBeats[static_cast<std::size_t>(i)]);
}

class DelayFeedback : public ::testing::TestWithParam<double>
{
};

// The feedback value is scaled by 0.95, so repeat k has level (0.95 v)^(k-1): at v = 0.5 repeat 3
// is 0.475^2, about 0.226, and at v = 0 only the first echo is heard.
TEST_P(DelayFeedback, EachRepeatIsTheFeedbackTimesThePreviousOne)
{
  const double v = GetParam();
  Delay d;
  // Prepare leaves the tone filter open, so repeats pass it unchanged and the levels hold to
  // 1e-12.
  d.Prepare(48000.0); // tone open until set
  d.SetParam(kMode, 1.0);
  d.SetParam(kFreeTime, 0.0); // 48 samples
  d.SetParam(kFeedback, v);
  d.SetParam(kMix, 1.0);
  d.Reset();
  // Six repeats 48 samples apart, plus sample 0.
  const Response r = ImpulseResponse(d, 48 * 6 + 1);
  const double fb = 0.95 * v;
  for (int k = 1; k <= 6; ++k)
    EXPECT_NEAR(r.left[static_cast<std::size_t>(48 * k)], std::pow(fb, k - 1), 1e-12) << "repeat " << k;
}

INSTANTIATE_TEST_SUITE_P(Values, DelayFeedback, ::testing::Values(0.0, 0.5, 1.0), odl::test::Prefixed("Feedback"));

struct ToneCase
{
  double sampleRate;
  double toneValue;
  double cornerHz;
};

class DelayToneCorner : public ::testing::TestWithParam<ToneCase>
{
};

// The second echo is the first one after one pass through the tone filter:
// its spectrum, relative to DC, is the filter's response.
TEST_P(DelayToneCorner, FeedbackFilterIsThreeDecibelsDownAtItsCutoff)
{
  const ToneCase c = GetParam();
  Delay d;
  d.Prepare(c.sampleRate);
  d.SetParam(kMode, 1.0);
  d.SetParam(kFreeTime, FreeTimeValue(350.0));
  d.SetParam(kFeedback, 1.0);
  d.SetParam(kTone, c.toneValue);
  d.SetParam(kMix, 1.0);
  d.Reset();
  // The echo spacing in samples, for example 16800 at 48 kHz.
  const int delaySamples = static_cast<int>(std::lround(0.35 * c.sampleRate));
  const int length = 8192;
  // The second echo starts after two delays; 8192 samples of it are analysed.
  const Response r = ImpulseResponse(d, 2 * delaySamples + length);
  std::complex<double> atCorner = 0.0;
  double atDc = 0.0;
  // atDc sums the echo, which is the filter's gain at DC times the 0.95 feedback; atCorner is a
  // single-frequency DFT term at the expected corner.
  for (int n = 0; n < length; ++n)
  {
    const double x = r.left[static_cast<std::size_t>(2 * delaySamples + n)];
    atDc += x;
    atCorner += x * std::polar(1.0, -2.0 * std::numbers::pi * c.cornerHz * n / c.sampleRate);
  }
  EXPECT_NEAR(atDc, 0.95, 1e-9);
  // The corner term over the DC term, in dB, must be -3 within 0.25.
  EXPECT_NEAR(20.0 * std::log10(std::abs(atCorner) / atDc), -3.0, 0.25);
}

// Tone 0 puts the corner at 500 Hz at both 48 and 96 kHz, tone 0.5 at 3000 Hz and tone 1 at 18000
// Hz.
INSTANTIATE_TEST_SUITE_P(Cases, DelayToneCorner,
                         ::testing::Values(ToneCase{48000.0, 0.0, 500.0}, ToneCase{96000.0, 0.0, 500.0},
                                           ToneCase{48000.0, 0.5, 3000.0}, ToneCase{192000.0, 1.0, 18000.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Rate", c.sampleRate, "Tone", c.toneValue);
                         });

struct WidthCase
{
  double widthValue;
  double firstLeft;
  double firstRight;
};

class DelayPingPong : public ::testing::TestWithParam<WidthCase>
{
};

TEST_P(DelayPingPong, EchoesAlternateBetweenTheSidesScaledByWidth)
{
  const WidthCase c = GetParam();
  Delay d;
  d.Prepare(48000.0);
  d.SetParam(kMode, 1.0);
  d.SetParam(kFreeTime, 0.0); // 48 samples
  // Stereo 1 selects ping-pong, and feedback 1 gives 0.95 per round trip.
  d.SetParam(kStereo, 1.0);
  d.SetParam(kFeedback, 1.0);
  d.SetParam(kWidth, c.widthValue);
  d.SetParam(kMix, 1.0);
  d.Reset();
  const Response r = ImpulseResponse(d, 48 * 4 + 1);
  // Echo k has level 0.95^(k-1) and sits on the left for odd k, on the
  // right for even k (width 1); the width scales the difference.
  for (int k = 1; k <= 4; ++k)
  {
    const double level = std::pow(0.95, k - 1);
    const bool odd = k % 2 == 1;
    const std::size_t n = static_cast<std::size_t>(48 * k);
    EXPECT_NEAR(r.left[n], level * (odd ? c.firstLeft : c.firstRight), 1e-12) << "echo " << k;
    EXPECT_NEAR(r.right[n], level * (odd ? c.firstRight : c.firstLeft), 1e-12) << "echo " << k;
  }
}

// The two sides of the first echo always sum to 1 and differ by 2 x width, so width 0.5 pans hard
// left and width 1 overshoots to 1.5 and -0.5.
INSTANTIATE_TEST_SUITE_P(Widths, DelayPingPong,
                         ::testing::Values(WidthCase{0.5, 1.0, 0.0}, WidthCase{0.0, 0.5, 0.5},
                                           WidthCase{1.0, 1.5, -0.5}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Width", c.widthValue);
                         });

// In the normal stereo mode at full mix, left and right outputs agree to 1e-12 even with
// independent random inputs and full width.
TEST(Delay, NormalEchoesAreCentredWhateverTheWidth)
{
  Delay d;
  d.Prepare(48000.0);
  d.SetParam(kMode, 1.0);
  d.SetParam(kFreeTime, 0.0);
  d.SetParam(kFeedback, 1.0);
  d.SetParam(kWidth, 1.0);
  d.SetParam(kMix, 1.0);
  d.Reset();
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n = 0; n < 2000; ++n)
  {
    double l = u(rng), r = u(rng);
    d.Process(l, r);
    ASSERT_NEAR(l, r, 1e-12);
  }
}

// Full feedback, ping-pong and width run, yet mix 0 returns the input exactly for 20000 samples.
TEST(Delay, MixZeroPassesTheInputBitExact)
{
  Delay d;
  d.Prepare(48000.0);
  d.SetParam(kStereo, 1.0);
  d.SetParam(kFeedback, 1.0);
  d.SetParam(kWidth, 1.0);
  d.SetParam(kMix, 0.0);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n = 0; n < 20000; ++n)
  {
    const double inL = u(rng), inR = u(rng);
    double l = inL, r = inR;
    d.Process(l, r);
    ASSERT_EQ(l, inL);
    ASSERT_EQ(r, inR);
  }
}

// A time change crossfades with cos/sin gains over 20 ms: an echo that
// arrives halfway through the fade comes out at cos(pi/4), and the new time
// takes over at full level.
TEST(Delay, TimeChangeCrossfadesOverTwentyMilliseconds)
{
  Delay d;
  d.Prepare(48000.0);
  d.SetParam(kMode, 1.0);
  d.SetParam(kFreeTime, FreeTimeValue(350.0)); // 16800 samples
  d.SetParam(kMix, 1.0);
  d.Reset();
  std::vector<double> out;
  for (int n = 0; n < 26000; ++n)
  {
    // The change comes 480 samples (half of the 960-sample fade) before the old 16800-sample echo,
    // so that echo arrives halfway through the fade.
    if (n == 16800 - 480)
    {
      d.SetParam(kFreeTime, FreeTimeValue(500.0)); // 24000 samples
      EXPECT_TRUE(d.IsCrossfading());
    }
    double l = n == 0 ? 1.0 : 0.0, r = l;
    d.Process(l, r);
    out.push_back(l);
  }
  EXPECT_FALSE(d.IsCrossfading());
  EXPECT_NEAR(out[16800], std::cos(std::numbers::pi / 4.0), 1e-9);
  EXPECT_NEAR(out[24000], 1.0, 1e-6);
  EXPECT_NEAR(out[24000 - 1] + out[24000 + 1], 0.0, 1e-6);
}

// 0.5 / 48 ms is half a sample at 48 kHz; the delay keeps its value and no crossfade starts.
TEST(Delay, ChangeOfLessThanOneSampleIsIgnored)
{
  Delay d;
  d.Prepare(48000.0);
  d.SetParam(kMode, 1.0);
  d.SetParam(kFreeTime, FreeTimeValue(350.0));
  d.Reset();
  const double before = d.GetDelaySamples();
  d.SetParam(kFreeTime, FreeTimeValue(350.0 + 0.5 / 48.0)); // half a sample longer
  EXPECT_EQ(d.GetDelaySamples(), before);
  EXPECT_FALSE(d.IsCrossfading());
}

// The open tone coefficient of 1 after Prepare is what DelayFeedback relies on for exact repeat
// levels.
TEST(Delay, PrepareLeavesTheToneOpenUntilSetAgain)
{
  Delay d;
  d.SetParam(kTone, 0.0);
  EXPECT_LT(d.GetToneCoefficient(), 1.0);
  d.Prepare(96000.0);
  EXPECT_EQ(d.GetToneCoefficient(), 1.0);
}

// Enumerations round half away from zero: the sync index is round(11 v), so 0.5 / 11 gives step 1
// and 7 clamps to 11; feedback clamps to 0.95 at the top, NaN gives 0, and width clamps to 0 at
// the bottom.
TEST(Delay, EnumerationsRoundHalfAwayFromZeroAndValuesAreClamped)
{
  Delay d;
  d.SetParam(kMode, 0.5);
  EXPECT_EQ(d.GetMode(), Delay::Mode::Free);
  d.SetParam(kMode, 0.4999);
  EXPECT_EQ(d.GetMode(), Delay::Mode::Sync);
  d.SetParam(kSyncTime, 0.5 / 11.0); // 0.5 -> 1
  EXPECT_EQ(d.GetSyncIndex(), 1);
  d.SetParam(kSyncTime, 7.0);
  EXPECT_EQ(d.GetSyncIndex(), 11);
  d.SetParam(kFeedback, 3.0);
  EXPECT_DOUBLE_EQ(d.GetFeedback(), 0.95);
  d.SetParam(kFeedback, std::nan(""));
  EXPECT_EQ(d.GetFeedback(), 0.0);
  d.SetParam(kWidth, -1.0);
  EXPECT_EQ(d.GetWidth(), 0.0);
  d.SetParam(8, 1.0); // ignored
  d.SetParam(1000, 1.0);
  EXPECT_EQ(d.GetWidth(), 0.0);
}

// Reset after the lines have wrapped round: every stale sample must read as
// silence, exactly as in a delay that never ran.
TEST(Delay, ResetAfterTheLinesWrappedMatchesAFreshDelay)
{
  const double values[8] = {1.0, 0.0, 1.0, 1.0, 1.0, 0.4, 0.8, 0.9}; // free 2 s, ping-pong, full feedback
  Delay used, fresh;
  for (Delay* d : {&used, &fresh})
  {
    // At 8000 Hz a 2 s delay is 16000 samples, so 50000 samples wrap the 20000-sample lines more
    // than twice.
    d->Prepare(8000.0); // lines of 20000 samples
    for (unsigned i = 0; i < 8; ++i)
      d->SetParam(i, values[i]);
    d->Reset();
  }
  std::mt19937 rng(12);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n = 0; n < 50000; ++n)
  {
    double l = u(rng), r = u(rng);
    used.Process(l, r);
  }
  used.Reset();
  for (int n = 0; n < 50000; ++n)
  {
    // The input stops at sample 30000, so the 20000 samples after it compare the decaying tails
    // too; the right input is half the left.
    const double inL = n < 30000 ? u(rng) : 0.0, inR = inL * 0.5;
    double l = inL, r = inR, fl = inL, fr = inR;
    used.Process(l, r);
    fresh.Process(fl, fr);
    ASSERT_EQ(l, fl) << n;
    ASSERT_EQ(r, fr) << n;
  }
}

namespace
{

struct FullFeedbackCase
{
  double sampleRate;
  bool pingPong;
};

class DelayFullFeedback : public ::testing::TestWithParam<FullFeedbackCase>
{
};

} // namespace

// At the top of the feedback range every round trip loses at least 5 %, at
// every supported rate, whatever the tone.
TEST_P(DelayFullFeedback, EchoesAlwaysDecay)
{
  const FullFeedbackCase c = GetParam();
  Delay d;
  d.Prepare(c.sampleRate);
  // Free time 0 gives a 1 ms spacing, so each second holds about a thousand round trips at the
  // loudest settings: feedback, tone, width and mix all at 1.
  const double values[8] = {1.0, 0.0, 0.0, c.pingPong ? 1.0 : 0.0, 1.0, 1.0, 1.0, 1.0};
  for (unsigned i = 0; i < 8; ++i)
    d.SetParam(i, values[i]);
  d.Reset();
  double early = 0.0, late = 0.0;
  // The number of samples in one second, truncated to an int.
  const int second = static_cast<int>(c.sampleRate);
  for (int n = 0; n < 3 * second; ++n)
  {
    double l = n < 64 ? 1.0 : 0.0, r = l;
    d.Process(l, r);
    const double level = std::max(std::fabs(l), std::fabs(r));
    if (n > 64 && n < second)
      early = std::max(early, level);
    if (n >= 2 * second)
      late = std::max(late, level);
  }
  EXPECT_GT(early, 0.1);
  EXPECT_LT(late, early * 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Rates, DelayFullFeedback,
                         ::testing::Values(FullFeedbackCase{22050.0, false}, FullFeedbackCase{22050.0, true},
                                           FullFeedbackCase{48000.0, true}, FullFeedbackCase{384000.0, false},
                                           FullFeedbackCase{384000.0, true}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Rate", c.sampleRate, c.pingPong ? "PingPong" : "Straight");
                         });
