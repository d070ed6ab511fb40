// The effect page shows each P0..P7 as a readout in the knob's own unit
// (tests/fixtures/effect_knobs.tsv, the table the page's effect vocabulary is
// tested against too). Where an effect keeps the value in that unit, a knob
// position must give the effect exactly what the readout says.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "core/ParamFixtureReader.h"
#include "engine/fx/FxSlot.h"

namespace
{

using namespace odl::dsp;

// Every effect is prepared at this rate, and the probes that turn samples or coefficients back
// into ms or Hz divide by the same constant. Changing one without the other breaks those rows.
constexpr double kRate = 48000.0;

// One row of effect_knobs.tsv. The type number is passed to EffectForType and p is the SetParam
// index. A NaN centre means the knob has no mid point, and a choices value of 0 means a continuous
// knob.
struct KnobRow
{
  int type = 0;
  std::string effect;
  int p = 0;
  std::string unit;
  double minimum = 0, maximum = 0;
  std::string curve;
  double centre = std::numeric_limits<double>::quiet_NaN();
  int choices = 0;
};

// Shows the case as effect name and parameter index in failure messages.
void PrintTo(const KnobRow& r, std::ostream* os)
{
  *os << r.effect << " P" << r.p;
}

const std::vector<KnobRow>& KnobRows()
{
  // The table is parsed once, on the first call, and the same vector is returned afterwards.
  // Columns are type, effect, P, unit, min, max, curve, centre and choices. A "-" becomes NaN for
  // a number, an empty unit or 0 choices.
  static const std::vector<KnobRow> rows = []
  {
    std::vector<KnobRow> out;
    const auto number = [](const std::string& f)
    { return f == "-" ? std::numeric_limits<double>::quiet_NaN() : odl::test::ToDouble(f); };
    // at() throws if a row has fewer than nine fields.
    for (const auto& f : odl::test::ReadFixtureRows("effect_knobs.tsv"))
    {
      KnobRow r;
      r.type = std::stoi(f.at(0));
      r.effect = f.at(1);
      r.p = std::stoi(f.at(2));
      r.unit = f.at(3) == "-" ? "" : f.at(3);
      r.minimum = number(f.at(4));
      r.maximum = number(f.at(5));
      r.curve = f.at(6);
      r.centre = number(f.at(7));
      r.choices = f.at(8) == "-" ? 0 : std::stoi(f.at(8));
      out.push_back(r);
    }
    return out;
  }();
  return rows;
}

// The readout of a continuous knob at the normalized value v.
double Readout(const KnobRow& r, double v)
{
  const double lo = r.minimum;
  const double hi = r.maximum;
  // A centre takes precedence over the curve and gives two linear halves meeting at v = 0.5. For
  // example, min -36, centre 0 and max 12 read -18 at v = 0.25 and 6 at v = 0.75.
  if (!std::isnan(r.centre))
    return v < 0.5 ? lo + (r.centre - lo) * 2.0 * v : r.centre + (hi - r.centre) * (2.0 * v - 1.0);
  // A log curve reads 200·(5000/200)^0.5 = 1000 at v = 0.5 for a range of 200 to 5000.
  if (r.curve == "log")
    return lo * std::pow(hi / lo, v);
  if (r.curve == "square")
    return lo + (hi - lo) * v * v;
  if (r.curve == "cube")
    return lo + (hi - lo) * v * v * v;
  // Any curve name not listed above is read as linear.
  return lo + (hi - lo) * v;
}

// Turns a linear amplitude factor, such as the distortion gains, into the dB unit of its readout.
double Db(double gain)
{
  return 20.0 * std::log10(gain);
}

// What the effect holds for one knob, in the knob's unit (the chosen index
// for a selector).
using Probe = std::function<double(EffectBase&)>;

// Wraps a getter typed on the concrete effect as a Probe. The reference dynamic_cast throws
// std::bad_cast if the rack's instance for that type is another class.
template <class Effect> Probe Read(double (*read)(const Effect&))
{
  return [read](EffectBase& e) { return read(dynamic_cast<const Effect&>(e)); };
}

const std::map<std::pair<int, int>, Probe>& Probes()
{
  // Keyed by (type number, P index). Each entry converts what the effect stores back into the
  // readout's unit; selectors return the chosen index. Only rows with an entry here are run by
  // EffectKnob.
  static const std::map<std::pair<int, int>, Probe> probes = {
      {{1, 0}, Read<SynthChorus>([](const SynthChorus& e) -> double { return e.Model(); })},
      {{1, 1}, Read<SynthChorus>([](const SynthChorus& e) -> double { return e.Mode(); })},
      {{2, 0}, Read<StudioChorus>([](const StudioChorus& e) -> double { return e.Mode(); })},
      {{3, 0}, Read<DigitalChorus>([](const DigitalChorus& e) { return e.RateHz(); })},
      {{3, 5}, Read<DigitalChorus>([](const DigitalChorus& e) -> double { return e.VoiceCount() - 1; })},
      {{4, 0}, Read<Delay>([](const Delay& e) -> double { return static_cast<int>(e.GetMode()); })},
      {{4, 1}, Read<Delay>([](const Delay& e) -> double { return e.GetSyncIndex(); })},
      {{4, 2}, Read<Delay>([](const Delay& e) { return e.GetFreeTimeMs(); })},
      {{4, 3}, Read<Delay>([](const Delay& e) -> double { return e.IsPingPong() ? 1 : 0; })},
      {{4, 4}, Read<Delay>([](const Delay& e) { return 100.0 * e.GetFeedback(); })},
      // The feedback filter's one-pole coefficient 1 - exp(-2 pi f / rate).
      {{4, 5},
       Read<Delay>([](const Delay& e)
                   { return -std::log(1.0 - e.GetToneCoefficient()) * kRate / (2.0 * std::numbers::pi); })},
      {{4, 6}, Read<Delay>([](const Delay& e) { return 100.0 * e.GetWidth(); })},
      {{5, 0}, Read<Phaser>([](const Phaser& e) { return e.RateHz(); })},
      {{5, 3},
       Read<Phaser>(
           [](const Phaser& e) -> double
           {
             // Section counts 2, 3, 4 and 6 map to choices 0 to 3; any other count returns -1,
             // which fails the choice comparison.
             const int sections[] = {2, 3, 4, 6}; // 4, 6, 8 and 12 poles
             for (int i = 0; i < 4; ++i)
               if (e.SectionCount() == sections[i])
                 return i;
             return -1;
           })},
      {{5, 4}, Read<Phaser>([](const Phaser& e) { return e.SweepHz(0.0); })},
      {{5, 7}, Read<Phaser>([](const Phaser& e) { return e.Sharpness(); })},
      {{6, 0}, Read<Flanger>([](const Flanger& e) { return e.RateHz(); })},
      {{6, 3}, Read<Flanger>([](const Flanger& e) { return 1000.0 * e.ManualSamples() / kRate; })},
      {{7, 0}, Read<EQ3Band>([](const EQ3Band& e) { return e.GetLowGainDb(); })},
      {{7, 1}, Read<EQ3Band>([](const EQ3Band& e) { return e.GetLowFreqHz(); })},
      {{7, 2}, Read<EQ3Band>([](const EQ3Band& e) { return e.GetMidGainDb(); })},
      {{7, 3}, Read<EQ3Band>([](const EQ3Band& e) { return e.GetMidFreqHz(); })},
      {{7, 4}, Read<EQ3Band>([](const EQ3Band& e) { return e.GetHighGainDb(); })},
      {{7, 5}, Read<EQ3Band>([](const EQ3Band& e) { return e.GetHighFreqHz(); })},
      {{8, 0}, Read<Compressor>([](const Compressor& e) { return e.GetThresholdDb(); })},
      {{8, 1}, Read<Compressor>([](const Compressor& e) { return e.GetRatio(); })},
      {{8, 2}, Read<Compressor>([](const Compressor& e) { return e.GetAttackMs(); })},
      {{8, 3}, Read<Compressor>([](const Compressor& e) { return e.GetReleaseMs(); })},
      {{8, 5}, Read<Compressor>([](const Compressor& e) -> double { return static_cast<int>(e.GetMode()); })},
      {{8, 6}, Read<Compressor>([](const Compressor& e) { return e.GetKneeDb(); })},
      {{9, 0}, Read<Distortion>([](const Distortion& e) -> double { return static_cast<int>(e.GetAlgo()); })},
      {{9, 1}, Read<Distortion>([](const Distortion& e) { return Db(e.GetDriveGain()); })},
      {{9, 2}, Read<Distortion>([](const Distortion& e) { return Db(e.GetOutputGain()); })},
      {{9, 3}, Read<Distortion>([](const Distortion& e) { return 100.0 * e.GetMix(); })},
      {{10, 0}, Read<Reverb>([](const Reverb& e) -> double { return static_cast<int>(e.GetMode()); })},
      {{10, 1}, Read<Reverb>([](const Reverb& e) { return 1000.0 * e.GetPreDelaySamples() / kRate; })},
      {{10, 2}, [](EffectBase& e) { return dynamic_cast<Reverb&>(e).GetHallCore().GetDecaySeconds(); }},
      {{10, 6}, Read<Reverb>([](const Reverb& e) { return 100.0 * e.GetWidth(); })},
      // Equal-power mix: the wet gain is sin(v pi / 2).
      {{10, 7},
       Read<Reverb>([](const Reverb& e) { return 100.0 * std::asin(e.GetWetGain()) * 2.0 / std::numbers::pi; })},
      {{11, 0}, Read<PitchChorus>([](const PitchChorus& e) { return 1200.0 * std::log2(e.VoiceA().Ratio()); })},
      {{11, 1}, Read<PitchChorus>([](const PitchChorus& e) { return 1200.0 * std::log2(e.VoiceB().Ratio()); })},
      {{11, 2}, Read<PitchChorus>([](const PitchChorus& e) { return 1000.0 * e.VoiceA().DelaySamples() / kRate; })},
      {{11, 3}, Read<PitchChorus>([](const PitchChorus& e) { return 1000.0 * e.VoiceB().DelaySamples() / kRate; })},
      {{11, 5}, Read<PitchChorus>([](const PitchChorus& e) { return e.ModRateHz(); })},
      {{12, 0}, Read<Arpeggiator>([](const Arpeggiator& e) -> double { return e.GetMode(); })},
      {{12, 1}, Read<Arpeggiator>([](const Arpeggiator& e) -> double { return e.GetOctaves() - 1; })},
      {{12, 2}, Read<Arpeggiator>([](const Arpeggiator& e) -> double { return e.GetRateIndex(); })},
      {{12, 3}, Read<Arpeggiator>([](const Arpeggiator& e) { return 100.0 * e.GetGate(); })},
      {{12, 4}, Read<Arpeggiator>([](const Arpeggiator& e) { return 100.0 * e.GetSwing(); })},
      {{12, 5}, Read<Arpeggiator>([](const Arpeggiator& e) -> double { return e.GetHold() ? 1 : 0; })},
  };
  return probes;
}

// Rows without a probe are left out of the parameterised suite; the table test below decides
// whether that is allowed.
std::vector<KnobRow> ProbedRows()
{
  std::vector<KnobRow> out;
  for (const auto& r : KnobRows())
    if (Probes().count({r.type, r.p}))
      out.push_back(r);
  return out;
}

// Each test gets a new FxSlot, so settings from one row never carry into the next.
class EffectKnob : public ::testing::TestWithParam<KnobRow>
{
protected:
  // The rack's own instance for the row's type number.
  EffectBase& Effect()
  {
    EffectBase* e = mSlot->EffectForType(static_cast<EffectType>(GetParam().type));
    // It throws rather than asserting, because gtest's fatal assertions cannot be used in a
    // function that returns a value.
    if (!e)
      throw std::runtime_error("no effect for type " + std::to_string(GetParam().type));
    // Prepared at kRate so that rate-dependent values match what the probes assume.
    e->Prepare(kRate);
    return *e;
  }
  double Probed(EffectBase& e) { return Probes().at({GetParam().type, GetParam().p})(e); }

  std::unique_ptr<FxSlot> mSlot = std::make_unique<FxSlot>();
};

TEST_P(EffectKnob, GivesTheEffectWhatItsReadoutSays)
{
  const KnobRow& r = GetParam();
  EffectBase& e = Effect();
  // Choice i of n is set at i/(n-1); for example, four choices sit at 0, 1/3, 2/3 and 1.
  if (r.choices > 0)
  {
    for (int i = 0; i < r.choices; ++i)
    {
      e.SetParam(static_cast<unsigned>(r.p), static_cast<double>(i) / (r.choices - 1));
      EXPECT_EQ(Probed(e), i) << "choice " << i << " of " << r.choices;
    }
    return;
  }
  // Continuous knobs are checked at both ends, the centre and four points in between.
  for (double v : {0.0, 0.1, 0.25, 0.5, 0.75, 0.9, 1.0})
  {
    e.SetParam(static_cast<unsigned>(r.p), v);
    const double expected = Readout(r, v);
    // The tolerance is relative (1e-9 of the value) above magnitude 1 and absolute (1e-9) below
    // it.
    EXPECT_NEAR(Probed(e), expected, 1e-9 * std::max(1.0, std::fabs(expected))) << "v = " << v;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EffectKnob, ::testing::ValuesIn(ProbedRows()),
                         [](const auto& info)
                         {
                           // Spaces are dropped because gtest names allow only letters, digits and
                           // underscores; an effect "Delay" at P4 becomes "DelayP4".
                           std::string name;
                           for (char c : info.param.effect)
                             if (c != ' ')
                               name += c;
                           return name + "P" + std::to_string(info.param.p);
                         });

// The check runs both ways. Each row that needs a probe has exactly one, and each probe matches
// some row, so a probe whose row was removed fails.
TEST(EffectKnobTable, EveryKnobInAnEffectsOwnUnitIsCheckedAgainstTheEffect)
{
  // An empty table would let both loops pass without checking anything.
  ASSERT_FALSE(KnobRows().empty());
  for (const auto& r : KnobRows())
  {
    // Selectors and percentages of a knob's travel may have no value of their
    // own inside the effect; every other readout is one the effect keeps.
    if (r.choices > 0 || r.unit == "%")
      continue;
    EXPECT_EQ(Probes().count({r.type, r.p}), 1u) << r.effect << " P" << r.p << " (" << r.unit << ")";
  }
  for (const auto& [key, probe] : Probes())
  {
    bool found = false;
    for (const auto& r : KnobRows())
      found = found || (r.type == key.first && r.p == key.second);
    EXPECT_TRUE(found) << "type " << key.first << " P" << key.second << " is not in the table";
  }
}

} // namespace
