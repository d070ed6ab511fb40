/*
 * Checks every declared parameter against a layout table read from the test fixtures: names,
 * groups, units, ranges, defaults, steps, shapes, enumeration texts, display and parse round
 * trips, and clamping of bad values. One instrument-edition plug-in with a manual timer is built
 * per suite and shared by the fixtures derived from ParamLayout, which only read it. The block
 * test splits the 378 indices into named ranges so that a failure names its section. Further
 * tables pin exact value texts and typed input for chosen parameters. The effect edition is
 * compared with the instrument edition, and declaring on a base with too few parameters must stop
 * at that base's count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>

#include "ParamFixtureReader.h"
#include "core/Ondrel.h"
#include "core/ParamDeclarations.h"
#include "core/ParamIndex.h"
#include "core/ParamShapes.h"
#include "platform/IPlugAPIBase.h"
#include "support/PreparedPlugin.h"
#include "tests/support/CaseName.h"

using iplug::IParam;
using odl::test::LayoutRow;

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::unique_ptr<odl::Ondrel> MakePlugin(odl::Edition edition)
{
  // No timer thread: the instance only ticks when told to.
  return odl::test::MakeWithManualTimer<odl::Ondrel>(iplug::InstanceInfo{}, edition);
}

// Built once as a function-local static. A shape name in the layout table that is missing here
// makes .at() throw inside the shape test.
const std::map<std::string, odl::ParamShapeId>& ShapesByName()
{
  using odl::ParamShapeId;
  static const std::map<std::string, ParamShapeId> shapes{
      {"BalanceShape", ParamShapeId::Balance},           {"DynamicsTimeShape", ParamShapeId::DynamicsTime},
      {"Env1AttackShape", ParamShapeId::Env1Attack},     {"Env2AttackShape", ParamShapeId::Env2Attack},
      {"Env1DecayShape", ParamShapeId::Env1Decay},       {"Env1ReleaseShape", ParamShapeId::Env1Release},
      {"Env2DecayShape", ParamShapeId::Env2Decay},       {"Env2ReleaseShape", ParamShapeId::Env2Release},
      {"EnvSustainShape", ParamShapeId::EnvSustain},     {"GlideTimeShape", ParamShapeId::GlideTime},
      {"HpfCutoffShape", ParamShapeId::HpfCutoff},       {"Lfo1DelayShape", ParamShapeId::Lfo1Delay},
      {"Lfo1RateShape", ParamShapeId::Lfo1Rate},         {"Lfo2RateShape", ParamShapeId::Lfo2Rate},
      {"PulseWidthShape", ParamShapeId::PulseWidth},     {"PwmAmountShape", ParamShapeId::PwmAmount},
      {"VcaLevelShape", ParamShapeId::VcaLevel},         {"VcaLfoAmountShape", ParamShapeId::VcaLfoAmount},
      {"VcfCutoffShape", ParamShapeId::VcfCutoff},       {"VcfEnvAmountShape", ParamShapeId::VcfEnvAmount},
      {"VcfLfoAmountShape", ParamShapeId::VcfLfoAmount}, {"Vco2FineShape", ParamShapeId::Vco2Fine},
      {"VcoModEnvShape", ParamShapeId::VcoModEnv},       {"VcoModLfoShape", ParamShapeId::VcoModLfo}};
  return shapes;
}

// Any text other than db and frequency, including an empty one, maps to the custom unit.
IParam::EParamUnit UnitNamed(const std::string& unit)
{
  if (unit == "db")
    return IParam::kUnitDB;
  if (unit == "frequency")
    return IParam::kUnitFrequency;
  return IParam::kUnitCustom;
}

// Decimals the step implies: 0.5 and 0.1 give one, 0.01 two, 0.001 three, 1 none.
int DecimalsOfStep(double step)
{
  // For a step of 0.25, the value goes 0.25 to 2.5 to 25, giving two decimals. The 1e-9 tolerance
  // absorbs binary rounding in steps such as 0.1, and the cap of 6 stops a step that never becomes
  // whole.
  int decimals = 0;
  while (decimals < 6 && std::fabs(step - std::round(step)) > 1e-9)
  {
    step *= 10.0;
    ++decimals;
  }
  return decimals;
}

std::string Display(const IParam& p, double value, bool normalized)
{
  std::string out;
  p.GetDisplay(value, normalized, out);
  return out;
}

// The plug-in is created once in SetUpTestSuite and released in TearDownTestSuite. Every derived
// fixture shares it and reads it only through const references.
class ParamLayout : public ::testing::Test
{
protected:
  static void SetUpTestSuite() { sPlug = MakePlugin(odl::Edition::Instrument); }
  static void TearDownTestSuite() { sPlug.reset(); }
  static const IParam& Param(int index) { return *sPlug->GetParam(index); }
  static std::unique_ptr<odl::Ondrel> sPlug;
};

std::unique_ptr<odl::Ondrel> ParamLayout::sPlug;

TEST_F(ParamLayout, HostSees378Parameters)
{
  EXPECT_EQ(sPlug->NParams(), 378);
  EXPECT_EQ(odl::test::LayoutRows().size(), 378u);
  // Index -1 and index 378 lie just outside the declared range, and GetParam must return null for
  // both.
  EXPECT_EQ(sPlug->GetParam(-1), nullptr);
  EXPECT_EQ(sPlug->GetParam(378), nullptr);
}

// --- Every parameter against the layout table in tests/fixtures ------------

struct Block
{
  const char* name;
  int first;
  int last;
};

void PrintTo(const Block& b, std::ostream* os)
{
  *os << b.name;
}

class ParamLayoutBlock : public ParamLayout, public ::testing::WithParamInterface<Block>
{
protected:
  // Calls check only for layout rows whose index lies within the block's inclusive range.
  // SCOPED_TRACE labels any failure with the row's index and name.
  template <class Check> void ForEachRow(Check check)
  {
    for (const LayoutRow& row : odl::test::LayoutRows())
    {
      if (row.index < GetParam().first || row.index > GetParam().last)
        continue;
      SCOPED_TRACE(std::to_string(row.index) + " " + row.name);
      check(row, Param(row.index));
    }
  }
};

TEST_P(ParamLayoutBlock, NamesGroupsLabelsAndAutomationMatchTheLayoutTable)
{
  ForEachRow(
      [](const LayoutRow& row, const IParam& p)
      {
        EXPECT_EQ(p.GetName(), row.name);
        EXPECT_EQ(p.GetGroup(), row.group);
        EXPECT_EQ(p.GetLabel(), row.label);
        EXPECT_EQ(p.GetCanAutomate(), row.automatable);
        EXPECT_EQ(p.Unit(), UnitNamed(row.unit));
      });
}

TEST_P(ParamLayoutBlock, RangesDefaultsAndStepsMatchTheLayoutTable)
{
  ForEachRow(
      [](const LayoutRow& row, const IParam& p)
      {
        EXPECT_EQ(p.GetMin(), row.minimum);
        EXPECT_EQ(p.GetMax(), row.maximum);
        EXPECT_EQ(p.GetDefault(), row.defaultValue);
        EXPECT_EQ(p.Value(), row.defaultValue);
        EXPECT_EQ(p.GetStep(), row.step);
        const bool isEnum = row.kind == "enum";
        EXPECT_EQ(p.Type(), isEnum ? IParam::kTypeEnum : IParam::kTypeDouble);
        EXPECT_EQ(p.GetStepped(), isEnum);
        // An enumeration has one step fewer than it has texts. A continuous parameter shows as
        // many decimals as its step implies, so a step of 0.01 gives a precision of 2.
        EXPECT_EQ(p.GetStepCount(), isEnum ? static_cast<int>(row.texts.size()) - 1 : 0);
        if (!isEnum)
        {
          EXPECT_EQ(p.GetDisplayPrecision(), DecimalsOfStep(row.step));
        }
      });
}

TEST_P(ParamLayoutBlock, ShapesAndDisplayTypesMatchTheLayoutTable)
{
  static const IParam::ShapeLinear kLinear;
  ForEachRow(
      [](const LayoutRow& row, const IParam& p)
      {
        ASSERT_NE(p.GetShape(), nullptr);
        // A row marked linear is compared with a plain ShapeLinear, and any other row with the
        // shape looked up by name. typeid compares only the dynamic types, not the shapes'
        // settings.
        const IParam::Shape& expected = row.shape == "linear" ? static_cast<const IParam::Shape&>(kLinear)
                                                              : odl::GetParamShape(ShapesByName().at(row.shape));
        EXPECT_EQ(typeid(*p.GetShape()), typeid(expected));
        EXPECT_EQ(static_cast<int>(p.DisplayType()), row.displayType);
      });
}

TEST_P(ParamLayoutBlock, EnumerationsShowTheirTextsAndReadThemBack)
{
  ForEachRow(
      [](const LayoutRow& row, const IParam& p)
      {
        ASSERT_EQ(p.NDisplayTexts(), static_cast<int>(row.texts.size()));
        const int n = static_cast<int>(row.texts.size());
        // Checks each text index k as a plain value and as the normalized value k/(n-1); with four
        // texts, k = 1 is 1/3. A text that appears more than once reads back as its first index:
        // for the texts A, B, A, the A at index 2 parses as 0.
        for (int k = 0; k < n; ++k)
        {
          double value = -1.0;
          ASSERT_NE(p.GetDisplayTextAtIdx(k, &value), nullptr);
          EXPECT_EQ(p.GetDisplayTextAtIdx(k), row.texts[static_cast<size_t>(k)]);
          EXPECT_EQ(value, k);
          EXPECT_EQ(Display(p, k, false), row.texts[static_cast<size_t>(k)]);
          EXPECT_EQ(Display(p, static_cast<double>(k) / (n - 1), true), row.texts[static_cast<size_t>(k)]);
          // A text read back gives the first value that shows it.
          size_t first = 0;
          while (row.texts[first] != row.texts[static_cast<size_t>(k)])
            ++first;
          double parsed = -1.0;
          ASSERT_TRUE(p.StringToValue(row.texts[static_cast<size_t>(k)].c_str(), parsed));
          EXPECT_EQ(parsed, static_cast<double>(first));
        }
      });
}

TEST_P(ParamLayoutBlock, ContinuousValuesShowAsNumbersThatReadBack)
{
  ForEachRow(
      [](const LayoutRow& row, const IParam& p)
      {
        if (row.kind == "enum")
          return;
        // Samples five normalized points. The tolerance is half a unit in the last shown decimal
        // plus 1e-9, so a step of 0.01 allows 0.005.
        for (double u : {0.0, 0.2, 0.5, 0.77, 1.0})
        {
          const double plain = p.FromNormalized(u);
          const std::string text = Display(p, u, true);
          double parsed = kNaN;
          ASSERT_TRUE(p.StringToValue(text.c_str(), parsed)) << text;
          // Only the shown decimals survive.
          EXPECT_NEAR(parsed, plain, 0.5 * std::pow(10.0, -DecimalsOfStep(row.step)) + 1e-9) << text;
        }
      });
}

TEST_P(ParamLayoutBlock, BadNormalizedAndPlainValuesStayInsideTheRange)
{
  ForEachRow(
      [](const LayoutRow& row, const IParam& p)
      {
        (void)row;
        // A NaN normalized value gives the default, while values below 0 and infinity clamp to the
        // two ends. Every bad plain value normalizes into [0, 1], and Constrain clamps to the
        // minimum and maximum.
        EXPECT_EQ(p.FromNormalized(kNaN), p.GetDefault());
        EXPECT_EQ(p.FromNormalized(-1.0), p.FromNormalized(0.0));
        EXPECT_EQ(p.FromNormalized(kInf), p.FromNormalized(1.0));
        for (double plain : {kNaN, kInf, -kInf, p.GetMin() - 1000.0, p.GetMax() + 1000.0})
        {
          const double n = p.ToNormalized(plain);
          EXPECT_TRUE(n >= 0.0 && n <= 1.0) << plain;
        }
        EXPECT_EQ(p.Constrain(p.GetMax() + 1000.0), p.GetMax());
        EXPECT_EQ(p.Constrain(p.GetMin() - 1000.0), p.GetMin());
      });
}

// The blocks run from 0 to 377 without gaps or overlaps, so every index is checked exactly once.
INSTANTIATE_TEST_SUITE_P(All, ParamLayoutBlock,
                         ::testing::Values(Block{"Global", 0, 5}, Block{"UpperPatch", 6, 16},
                                           Block{"UpperTone", 17, 65}, Block{"LowerTone", 66, 114},
                                           Block{"Settings", 115, 116}, Block{"Effects", 117, 161},
                                           Block{"LockAndBypass", 162, 167}, Block{"Volumes", 168, 169},
                                           Block{"LowerPatch", 170, 180}, Block{"TempoSync", 181, 188},
                                           Block{"CcMap", 189, 377}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Value texts and typed input ---------------------------------------------

struct DisplayCase
{
  int index;
  double normalized;
  const char* text;
};

void PrintTo(const DisplayCase& c, std::ostream* os)
{
  *os << c.index << " at " << c.normalized;
}

class ParamValueText : public ParamLayout, public ::testing::WithParamInterface<DisplayCase>
{
};

TEST_P(ParamValueText, ShowsThePlainValueThroughTheShape)
{
  EXPECT_EQ(Display(Param(GetParam().index), GetParam().normalized, true), GetParam().text);
}

// An enumeration's normalized value is its index divided by the count minus one. 14/21 is
// therefore index 14, the same value that the typed text "1/16" reads back to below.
INSTANTIATE_TEST_SUITE_P(
    Tables, ParamValueText,
    ::testing::Values(DisplayCase{odl::kUpperTone + odl::kToneVcfCutoff, 0.5, "548.75"},
                      DisplayCase{odl::kLowerTone + odl::kToneVcfCutoff, 0.1, "12.60"},
                      DisplayCase{odl::kUpperTone + odl::kToneHpfCutoff, 0.0, "20.00"},
                      DisplayCase{odl::kUpperTone + odl::kToneEnv1Decay, 0.5, "175.4"},
                      DisplayCase{odl::kUpperTone + odl::kToneEnv2Decay, 0.5, "388.8"},
                      DisplayCase{odl::kUpperTone + odl::kToneEnv1Sustain, 0.5, "0.357"},
                      DisplayCase{odl::kUpperTone + odl::kToneLfoRate, 0.5, "1.17"},
                      DisplayCase{odl::kUpperTone + odl::kTonePulseWidth, 0.0, "50.0"},
                      DisplayCase{odl::kPortamento, 0.25, "14.0"}, DisplayCase{odl::kLowerPortamento, 0.75, "270.5"},
                      DisplayCase{odl::kLfo2Rate, 0.5, "3.897"}, DisplayCase{odl::kTune, 0.25, "-50.0"},
                      DisplayCase{odl::kMaster, 0.6, "-12.0"}, DisplayCase{odl::kSplitPoint, 0.5, "65"},
                      DisplayCase{odl::kKeyMode, 1.0 / 3.0, "Split-2"}, DisplayCase{odl::kAssignMode, 0.75, "Poly-1"},
                      DisplayCase{odl::kLfo2SyncDiv, 14.0 / 21.0, "1/16"},
                      DisplayCase{odl::kUpperLfoSyncDiv, 0.0, "8/1"},
                      DisplayCase{odl::FxSlotTypeIndex(2), 11.0 / 15.0, "Pitch Chorus"},
                      DisplayCase{odl::CcMapIndex(0), 0.0, "-1"}),
    [](const auto& info)
    {
      const auto& c = info.param;
      return odl::test::CaseName("Param", c.index, "At", c.normalized);
    });

// GetDisplay without a value argument shows the current value, which for a freshly built plug-in
// is the declared default.
TEST_F(ParamLayout, DefaultsShowTheLayoutTablesTexts)
{
  std::string text;
  Param(odl::kOctaveShift).GetDisplay(text);
  EXPECT_EQ(text, "Norm");
  Param(odl::kAssignMode).GetDisplay(text);
  EXPECT_EQ(text, "Poly-1");
  Param(odl::kPolyphony).GetDisplay(text);
  EXPECT_EQ(text, "8");
  for (int index : {odl::kUpperLfoSyncDiv, odl::kLowerLfoSyncDiv, odl::kLfo2SyncDiv, odl::kLowerLfo2SyncDiv})
  {
    Param(index).GetDisplay(text);
    EXPECT_EQ(text, "1/4") << index;
  }
  Param(odl::kMaster).GetDisplay(text);
  EXPECT_EQ(text, "-12.0");
}

struct TypedCase
{
  int index;
  const char* text;
  double plain;
};

void PrintTo(const TypedCase& c, std::ostream* os)
{
  *os << c.index << " \"" << c.text << "\"";
}

class ParamTypedValue : public ParamLayout, public ::testing::WithParamInterface<TypedCase>
{
};

TEST_P(ParamTypedValue, IsReadBackAsAPlainValue)
{
  double plain = kNaN;
  ASSERT_TRUE(Param(GetParam().index).StringToValue(GetParam().text, plain));
  EXPECT_NEAR(plain, GetParam().plain, 1e-9);
}

// A value text wins over a number, so "16" for polyphony reads back as 2, the index of that text.
// Unit suffixes are accepted, and numbers outside the range clamp: 99999 becomes 30000 for the
// cutoff and -40 becomes -30 for master.
INSTANTIATE_TEST_SUITE_P(
    Tables, ParamTypedValue,
    ::testing::Values(TypedCase{odl::kAssignMode, "Poly-1", 3.0}, TypedCase{odl::kKeyMode, "Split-2", 1.0},
                      TypedCase{odl::kLowerLfo2SyncDiv, "1/16", 14.0}, TypedCase{odl::kUpperLfoSyncDiv, "1/4.", 6.0},
                      // The value text wins over the number it looks like.
                      TypedCase{odl::kPolyphony, "16", 2.0},
                      TypedCase{odl::kUpperTone + odl::kToneVcfCutoff, "548.75", 548.75},
                      TypedCase{odl::kUpperTone + odl::kToneVcfCutoff, "4000 Hz", 4000.0},
                      TypedCase{odl::kUpperTone + odl::kToneVcfCutoff, "99999", 30000.0},
                      TypedCase{odl::kMaster, "-40", -30.0}, TypedCase{odl::kMaster, "-6.5 dB", -6.5},
                      TypedCase{odl::kUpperTone + odl::kToneEnv1Attack, "20352.1", 20352.1},
                      TypedCase{odl::CcMapIndex(29), "74", 74.0}),
    [](const auto& info)
    {
      const auto& c = info.param;
      return odl::test::CaseName("Param", c.index, c.text);
    });

TEST_F(ParamLayout, TypedCutoffMapsBackToItsKnobPosition)
{
  // 548.75 is the text shown at 0.5, so parsing it maps back to 0.5 within 1e-12. 4000 maps to
  // about 0.7215.
  const IParam& cutoff = Param(odl::kUpperTone + odl::kToneVcfCutoff);
  double plain = 0.0;
  ASSERT_TRUE(cutoff.StringToValue("548.75", plain));
  EXPECT_NEAR(cutoff.ToNormalized(plain), 0.5, 1e-12);
  ASSERT_TRUE(cutoff.StringToValue("4000", plain));
  EXPECT_NEAR(cutoff.ToNormalized(plain), 0.7215, 1e-4);
}

TEST_F(ParamLayout, TextsThatAreNeitherAValueTextNorANumberAreRefused)
{
  // Each refused text must leave the output untouched, so 123 is still there after all three
  // calls.
  double plain = 123.0;
  EXPECT_FALSE(Param(odl::kAssignMode).StringToValue("Poly-9", plain));
  EXPECT_FALSE(Param(odl::kUpperTone + odl::kToneVcfCutoff).StringToValue("bright", plain));
  EXPECT_FALSE(Param(odl::kMaster).StringToValue("", plain));
  EXPECT_EQ(plain, 123.0);
}

TEST_F(ParamLayout, LongestControllerAssignmentNamesAppearWhole)
{
  // These four indices hold names exactly 32 characters long, which shows that the longest names
  // are kept whole.
  for (int index : {208, 257, 250, 299})
    EXPECT_EQ(std::string(Param(index).GetName()).size(), 32u) << Param(index).GetName();
  EXPECT_STREQ(Param(208).GetName(), "CC Map: Upper VCO Key Follow Sel");
  EXPECT_STREQ(Param(299).GetName(), "CC Map: Lower Cross Mod Polarity");
}

TEST(JoinWithSpace, PutsOneBlankBetween)
{
  EXPECT_EQ(odl::JoinWithSpace("Upper", "VCF"), "Upper VCF");
  EXPECT_EQ(odl::JoinWithSpace("Lower", "VCO Mod"), "Lower VCO Mod");
}

// --- Effect edition -------------------------------------------------------------

TEST(ParamLayoutEffectEdition, DiffersOnlyInTheDefaultOfMaster)
{
  // In the effect edition, master defaults to 0 and ranges from -30 to 0. The loop from index 1 to
  // kLastParamIndex compares names, defaults and ranges between the two editions.
  auto effect = MakePlugin(odl::Edition::Effect);
  auto instrument = MakePlugin(odl::Edition::Instrument);
  const IParam& master = *effect->GetParam(odl::kMaster);
  EXPECT_EQ(master.GetDefault(), 0.0);
  EXPECT_EQ(master.Value(), 0.0);
  EXPECT_EQ(master.GetMin(), -30.0);
  EXPECT_EQ(master.GetMax(), 0.0);
  for (int index = 1; index <= odl::kLastParamIndex; ++index)
  {
    const IParam& e = *effect->GetParam(index);
    const IParam& i = *instrument->GetParam(index);
    EXPECT_STREQ(e.GetName(), i.GetName());
    EXPECT_EQ(e.GetDefault(), i.GetDefault()) << e.GetName();
    EXPECT_EQ(e.GetMin(), i.GetMin()) << e.GetName();
    EXPECT_EQ(e.GetMax(), i.GetMax()) << e.GetName();
  }
}

} // namespace

namespace
{

// The base is configured with only 20 parameters. The declarations must skip indices that do not
// exist: a tone block starting at 370 lies wholly beyond 20 and declares nothing. The count stays
// at 20, and StopTimer ends the manual timer before the plug-in goes out of scope.
TEST(DeclareAllParams, OnABaseWithTooFewParametersDeclaresOnlyThoseThatExist)
{
  odl::test::ScopedTimerFactory manual(odl::test::ScopedTimerFactory::Manual());
  iplug::Config config = odl::MakeInstrumentConfig();
  config.nParams = 20;
  iplug::IPlugAPIBase plug(config);
  odl::BuildParamRangeTable();
  odl::DeclareAllParams(plug, false);
  odl::DeclareToneParams(plug, 370, "Upper");
  ASSERT_EQ(plug.NParams(), 20);
  EXPECT_STREQ(plug.GetParam(odl::kMaster)->GetName(), "Master");
  EXPECT_STREQ(plug.GetParam(odl::kUpperTone + odl::kToneVcoKeyFollowSel)->GetName(), "Upper VCO Key Follow Sel");
  plug.StopTimer();
}

} // namespace
