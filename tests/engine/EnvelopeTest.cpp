/*
 * Drives Envelope one sample at a time through Tick and checks its timing and level rules. An
 * attack reaches 1 after about 1.33 attack times, while decay and release each cover 8/9 of their
 * distance in their set time. Other tests cover key follow, time floors, velocity dynamics, the
 * filter kick, damped retriggers and the shaped decay curve. MakePlain calls Prepare before the
 * setters and turns dynamics off so that times act as set. AttackSamples triggers the envelope and
 * counts ticks while IsAttack holds, and most tests rely on it leaving the envelope in decay.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Envelope.h"
#include "tests/support/CaseName.h"

using odl::dsp::Envelope;
using odl::dsp::EnvelopeState;

namespace
{

// ln(1.3 / 0.3) / ln 3: the attack aims at 1.3 and covers 2/3 of the way in its time.
const double kAttackToOne = std::log(1.3 / 0.3) / std::log(3.0);

// Dynamics are off so that velocity does not change the attack time; with dynamics off, AttackTime
// equals the set value.
Envelope MakePlain(double rateHz, double attackMs, double decayMs, double sustain, double releaseMs)
{
  Envelope e;
  e.Prepare(rateHz);
  e.SetDynamicsOn(false);
  e.SetAttack(attackMs);
  e.SetDecay(decayMs);
  e.SetSustain(sustain);
  e.SetRelease(releaseMs);
  return e;
}

// Ticks from the trigger until the attack has reached 1.
int AttackSamples(Envelope& e)
{
  e.Trigger(false);
  int n = 0;
  // The 10 million tick cap stops a stuck attack from hanging the test; the count then returns the
  // cap.
  while (e.IsAttack() && n < 10000000)
  {
    e.Tick();
    ++n;
  }
  return n;
}

} // namespace

struct TimesCase
{
  double rateHz;
  double attackMs;
  double decayMs;
  double sustain;
  double releaseMs;
};

class EnvelopeTimes : public ::testing::TestWithParam<TimesCase>
{
};

TEST_P(EnvelopeTimes, AttackReachesFullLevelAfterAboutOneAndAThirdAttackTimes)
{
  const TimesCase c = GetParam();
  Envelope e = MakePlain(c.rateHz, c.attackMs, c.decayMs, c.sustain, c.releaseMs);
  // For 10 ms at 48 kHz: 1.3347 * 480 is about 640.7 samples.
  const double expected = kAttackToOne * c.attackMs * c.rateHz / 1000.0;
  // The tolerance is one sample plus 0.1 % of the expected count.
  EXPECT_NEAR(AttackSamples(e), expected, 1.0 + 1e-3 * expected);
  // The tick that ends the attack leaves the envelope in decay.
  EXPECT_TRUE(e.IsDecay());
}

TEST_P(EnvelopeTimes, DecayCoversEightNinthsOfItsDistanceInItsTime)
{
  const TimesCase c = GetParam();
  Envelope e = MakePlain(c.rateHz, c.attackMs, c.decayMs, c.sustain, c.releaseMs);
  AttackSamples(e);
  // This is the decay time in samples: 200 ms at 48 kHz gives 9600.
  const auto n = static_cast<int>(std::lround(c.decayMs * c.rateHz / 1000.0));
  double y = 1.0;
  for (int i = 0; i < n; ++i)
    y = e.Tick();
  // The remaining fraction of the fall toward sustain must be 1/9 after one decay time.
  EXPECT_NEAR((y - c.sustain) / (1.0 - c.sustain), 1.0 / 9.0, 0.005);
}

TEST_P(EnvelopeTimes, ReleaseCoversEightNinthsInItsTimeAndEndsIdle)
{
  const TimesCase c = GetParam();
  Envelope e = MakePlain(c.rateHz, c.attackMs, c.decayMs, c.sustain, c.releaseMs);
  AttackSamples(e);
  // The loop ticks until sustain, bounded at 20 decay times so that a decay which never settles
  // fails the assert instead of looping.
  for (int i = 0; i < static_cast<int>(20.0 * c.decayMs * c.rateHz / 1000.0) && !e.IsSustain(); ++i)
    e.Tick();
  ASSERT_TRUE(e.IsSustain());
  e.Release();
  // Because the envelope is released from sustain, the level at release equals the sustain value
  // exactly.
  EXPECT_EQ(e.LevelAtRelease(), c.sustain);
  const auto n = static_cast<int>(std::lround(c.releaseMs * c.rateHz / 1000.0));
  double y = 1.0;
  for (int i = 0; i < n; ++i)
    y = e.Tick();
  // y / sustain is the level relative to where the release started.
  EXPECT_NEAR(y / c.sustain, 1.0 / 9.0, 0.005);
  // The release ends below 1e-5, ln(level / 1e-5) / ln 9 release times after it began.
  const double toIdle = c.releaseMs * c.rateHz / 1000.0 * std::log(c.sustain / 1e-5) / std::log(9.0);
  // Counting continues from n, so more is the total number of ticks since Release.
  int more = n;
  while (!e.IsIdle() && more < 100000000)
  {
    e.Tick();
    ++more;
  }
  // For 300 ms at 48 kHz from 0.7: 14400 * ln(70000) / ln 9 is about 73100 samples, within 2
  // samples plus 0.1 %.
  EXPECT_NEAR(more, toIdle, 2.0 + 1e-3 * toIdle);
  // Once idle, the output is exactly 0.
  EXPECT_EQ(e.Tick(), 0.0);
}

// The rates span 22.05 to 384 kHz; 0.0 + 0.25 is simply a sustain of 0.25.
INSTANTIATE_TEST_SUITE_P(RatesAndTimes, EnvelopeTimes,
                         ::testing::Values(TimesCase{48000.0, 10.0, 200.0, 0.7, 300.0},
                                           TimesCase{44100.0, 100.0, 50.0, 0.0 + 0.25, 1000.0},
                                           TimesCase{96000.0, 1000.0, 2000.0, 0.5, 40.0},
                                           TimesCase{22050.0, 5.0, 20.0, 0.9, 10.0},
                                           TimesCase{384000.0, 30.0, 100.0, 0.3, 100.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           // Rate and attack alone tell the five cases apart.
                           return odl::test::CaseName("Rate", c.rateHz, "Attack", c.attackMs);
                         });

struct KeyFollowCase
{
  double keyFollow;
  int key;
  double timeFactor;
};

class EnvelopeKeyFollow : public ::testing::TestWithParam<KeyFollowCase>
{
};

TEST_P(EnvelopeKeyFollow, ScalesAttackAndReleaseTimesByKeyDistance)
{
  const KeyFollowCase c = GetParam();
  // The two envelopes differ only in key follow and key; key 60 is where the factor is 1.
  Envelope reference = MakePlain(48000.0, 200.0, 100.0, 0.5, 400.0);
  Envelope followed = MakePlain(48000.0, 200.0, 100.0, 0.5, 400.0);
  followed.SetKeyFollow(c.keyFollow);
  followed.SetKey(c.key);
  const int a0 = AttackSamples(reference);
  const int a1 = AttackSamples(followed);
  // Follow 1 at key 72, one octave up, halves the time, and follow 0.5 at key 84 does the same.
  // Follow 3 at key 72 expects 2^-1.25, not the 2^-3 a straight product would give.
  EXPECT_NEAR(static_cast<double>(a1) / a0, c.timeFactor, 0.002);

  // Release from the same level: the followed one falls as fast in factor x the time.
  reference.Release();
  followed.Release();
  // Both are released from 1 after their attacks. At factor 1, 400 ms * 48 samples/ms gives 19200
  // ticks of release.
  const auto n = static_cast<int>(400.0 * 48.0 * c.timeFactor);
  double y = 0.0;
  for (int i = 0; i < n; ++i)
    y = followed.Tick();
  // After its scaled release time, the followed envelope stands at 1/9 of its level at release.
  EXPECT_NEAR(y / followed.LevelAtRelease(), 1.0 / 9.0, 0.003);
}

INSTANTIATE_TEST_SUITE_P(Keys, EnvelopeKeyFollow,
                         ::testing::Values(KeyFollowCase{1.0, 72, 0.5}, KeyFollowCase{1.0, 48, 2.0},
                                           KeyFollowCase{0.5, 84, 0.5}, KeyFollowCase{1.0, 60, 1.0},
                                           KeyFollowCase{0.0, 96, 1.0}, KeyFollowCase{3.0, 72, 1.0 / std::exp2(1.25)}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Follow", c.keyFollow, "Key", c.key);
                         });

TEST(Envelope, TimesBelowTheirFloorsAreRaisedToIt)
{
  Envelope zero = MakePlain(48000.0, 0.0, 0.0, 0.5, 0.0);
  Envelope floor = MakePlain(48000.0, 2.0, 0.1, 0.5, 0.1);
  // Zero attack, decay and release produce exactly the output of 2 ms, 0.1 ms and 0.1 ms, through
  // every stage.
  EXPECT_EQ(AttackSamples(zero), AttackSamples(floor));
  for (int i = 0; i < 50; ++i)
    ASSERT_EQ(zero.Tick(), floor.Tick());
  zero.Release();
  floor.Release();
  for (int i = 0; i < 50; ++i)
    ASSERT_EQ(zero.Tick(), floor.Tick());
}

struct DynamicsCase
{
  bool vcaRole;
  double velocity;
  double scale;
};

class EnvelopeDynamicsScale : public ::testing::TestWithParam<DynamicsCase>
{
};

TEST_P(EnvelopeDynamicsScale, FollowsTheVelocityLevelTable)
{
  const DynamicsCase c = GetParam();
  Envelope e;
  e.Prepare(48000.0);
  e.SetVcaRole(c.vcaRole);
  e.SetVelocity(c.velocity);
  // The table shows velocity 1.7 giving the same scale as 1.0, so velocity above 1 acts as 1, and
  // velocity 0 gives 0.3 in either role.
  EXPECT_NEAR(e.DynamicsScale(), c.scale, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(DefaultDynamics, EnvelopeDynamicsScale,
                         ::testing::Values(DynamicsCase{true, 0.0, 0.3}, DynamicsCase{true, 1.0, 1.55307},
                                           DynamicsCase{false, 1.0, 1.8848}, DynamicsCase{false, 0.0, 0.3},
                                           DynamicsCase{true, 1.7, 1.55307}, DynamicsCase{true, 0.378, 0.7116}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName(c.vcaRole ? "Vca" : "Vcf", "Velocity", c.velocity);
                         });

TEST(Envelope, DynamicsTimeSpeedsUpLoudNotesAndSlowsDownSoftOnes)
{
  Envelope e;
  e.Prepare(48000.0);
  e.SetAttack(1000.0);
  e.SetDynamicsTime(1.0);
  e.SetVelocity(1.0);
  // With dynamics time at 1, full velocity makes the attack about 1/53 of the 1000 ms set.
  EXPECT_NEAR(1000.0 / e.AttackTime(), 53.0, 0.5);
  e.SetVelocity(0.0);
  // Velocity 0 stretches the same attack to about 74 times.
  EXPECT_NEAR(e.AttackTime() / 1000.0, 74.0, 0.5);
  e.SetDynamicsOn(false);
  // Turning dynamics off restores the set time exactly, whatever the velocity or dynamics time.
  EXPECT_EQ(e.AttackTime(), 1000.0);
}

TEST(Envelope, FilterKickOvershootsAfterTheAttackAndDiesWithSixMilliseconds)
{
  // Sustain 1 with a long decay keeps the level at 1 after the attack, so last - 1 isolates the
  // kick.
  Envelope e = MakePlain(48000.0, 2.0, 1000.0, 1.0, 100.0);
  e.SetVcfRole(true);
  e.SetKick(true);
  e.Trigger(false);
  double last = 0.0;
  while (e.IsAttack())
    last = e.Tick();
  // The sample that completes the attack already carries the whole kick.
  const double amount = 1.1 * (1.0 - std::exp(-1.0986122886681098));
  EXPECT_NEAR(last - 1.0, amount, 1e-9);
  // The exponential here is about 1/3, so the kick is 1.1 * 2/3, about 0.7333.
  EXPECT_NEAR(amount, 0.7333, 1e-4);
  // These 287 ticks plus the one that ended the attack make 288 samples, 6 ms at 48 kHz, after
  // which one time constant leaves the kick at 1/e.
  for (int i = 0; i < 287; ++i)
    e.Tick();
  EXPECT_NEAR(e.Kick() / amount, std::exp(-1.0), 0.01);
}

TEST(Envelope, RetriggerWithEnvResetDampsToNearZeroThenAttacks)
{
  Envelope e = MakePlain(48000.0, 5.0, 5.0, 0.5, 100.0);
  AttackSamples(e);
  for (int i = 0; i < 48000 && !e.IsSustain(); ++i)
    e.Tick();
  ASSERT_TRUE(e.IsSustain());
  // Env reset is on unless cleared, so a retrigger from sustain goes into Damp first rather than
  // straight into attack.
  e.Trigger(false);
  EXPECT_EQ(e.State(), EnvelopeState::Damp);
  int n = 0;
  while (e.State() == EnvelopeState::Damp && n < 1000)
  {
    e.Tick();
    ++n;
  }
  // 0.5 -> 0.02 with a 0.15 ms time constant: ln 25 x 7.2 samples.
  EXPECT_EQ(n, static_cast<int>(std::ceil(std::log(25.0) * 7.2)));
  EXPECT_LE(e.Level(), 0.02);
  // The tick that brings the level to 0.02 or below starts the attack.
  EXPECT_TRUE(e.IsAttack());
}

TEST(Envelope, RetriggerWithoutEnvResetAttacksFromTheCurrentLevel)
{
  Envelope e = MakePlain(48000.0, 5.0, 5.0, 0.5, 100.0);
  e.SetEnvReset(false);
  AttackSamples(e);
  for (int i = 0; i < 48000 && !e.IsSustain(); ++i)
    e.Tick();
  e.Trigger(false);
  EXPECT_TRUE(e.IsAttack());
  // The attack starts from the sustain level of 0.5, so the first tick is already above it.
  EXPECT_GT(e.Tick(), 0.5);
}

TEST(Envelope, LegatoTriggerWithoutEnvResetContinues)
{
  Envelope e = MakePlain(48000.0, 5.0, 5.0, 0.5, 100.0);
  e.SetEnvReset(false);
  AttackSamples(e);
  for (int i = 0; i < 48000 && !e.IsSustain(); ++i)
    e.Tick();
  // A legato trigger with env reset off leaves the envelope in sustain, and the output stays at
  // 0.5.
  e.Trigger(true);
  EXPECT_TRUE(e.IsSustain());
  EXPECT_EQ(e.Tick(), 0.5);
}

TEST(Envelope, ReleaseDuringAttackFallsToIdle)
{
  Envelope e = MakePlain(48000.0, 500.0, 5.0, 0.5, 10.0);
  e.Trigger(false);
  for (int i = 0; i < 100; ++i)
    e.Tick();
  // The release starts from the small level reached after 100 ticks of a 500 ms attack, and it
  // must still end idle.
  e.Release();
  EXPECT_TRUE(e.IsRelease());
  for (int i = 0; i < 48000 && !e.IsIdle(); ++i)
    e.Tick();
  EXPECT_TRUE(e.IsIdle());
}

TEST(Envelope, ShapedDecayStaysFiniteWhenTheSustainRisesAboveTheLevel)
{
  Envelope e = MakePlain(48000.0, 2.0, 500.0, 0.2, 100.0);
  e.SetShapedDecay(true);
  AttackSamples(e);
  for (int i = 0; i < 10000; ++i)
    e.Tick();
  ASSERT_TRUE(e.IsDecay());
  ASSERT_LT(e.Level(), 0.8);
  // Sustain is raised above the current decay level (below 0.8) just before release; the level at
  // release and every later tick must stay finite.
  e.SetSustain(0.9);
  e.Release();
  EXPECT_TRUE(std::isfinite(e.LevelAtRelease()));
  for (int i = 0; i < 48000; ++i)
    ASSERT_TRUE(std::isfinite(e.Tick()));
  // A 100 ms release ends within 48000 ticks.
  EXPECT_TRUE(e.IsIdle());
}

TEST(Envelope, ShapedDecayFollowsTheCurveBetweenFullLevelAndSustain)
{
  Envelope shaped = MakePlain(48000.0, 2.0, 300.0, 0.0, 100.0);
  Envelope plain = MakePlain(48000.0, 2.0, 300.0, 0.0, 100.0);
  shaped.SetShapedDecay(true);
  AttackSamples(shaped);
  AttackSamples(plain);
  for (int i = 0; i < 4800; ++i)
  {
    const double e = plain.Tick();
    // The shaped output moves the plain level e toward the curve by the weight sqrt(e). With
    // sustain 0 and e = 0.5, that is 0.5 + (0.6835 - 0.5) * 0.7071, about 0.6298.
    const double expected = e + (odl::dsp::ShapedDecayCurve(e) - e) * std::sqrt(e);
    ASSERT_NEAR(shaped.Tick(), expected, 1e-12);
  }
}

TEST(Envelope, FullSustainIsNotReshaped)
{
  // With sustain at 1 there is nothing to fall, so every tick after the attack is exactly 1.
  Envelope e = MakePlain(48000.0, 2.0, 300.0, 1.0, 100.0);
  e.SetShapedDecay(true);
  AttackSamples(e);
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(e.Tick(), 1.0);
}

struct CurveCase
{
  double input;
  double value;
};

class ShapedDecayCurveTable : public ::testing::TestWithParam<CurveCase>
{
};

TEST_P(ShapedDecayCurveTable, InterpolatesItsBreakpoints)
{
  EXPECT_NEAR(odl::dsp::ShapedDecayCurve(GetParam().input), GetParam().value, 1e-12);
}

// Inputs outside 0..1 are held at the ends: 2 gives 1 and -1 gives 0.
INSTANTIATE_TEST_SUITE_P(Points, ShapedDecayCurveTable,
                         ::testing::Values(CurveCase{0.0, 0.0}, CurveCase{0.05, 0.1214}, CurveCase{0.075, 0.1802},
                                           CurveCase{0.5, 0.6835}, CurveCase{1.0, 1.0}, CurveCase{2.0, 1.0},
                                           CurveCase{-1.0, 0.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Input", c.input);
                         });

TEST(Envelope, NewReleaseTimeActsOnARunningRelease)
{
  // A 10 s release barely moves in 100 ticks, so the new release time alone sets the fall that
  // follows.
  Envelope e = MakePlain(48000.0, 2.0, 2.0, 1.0, 10000.0);
  AttackSamples(e);
  e.Release();
  for (int i = 0; i < 100; ++i)
    e.Tick();
  const double level = e.Level();
  e.SetRelease(10.0);
  // From here 10 ms cover 8/9 of the remaining level.
  double y = 0.0;
  // 480 ticks are 10 ms at 48 kHz.
  for (int i = 0; i < 480; ++i)
    y = e.Tick();
  EXPECT_NEAR(y / level, 1.0 / 9.0, 0.003);
}
