/*
 * Checks the global parameter range table that BuildParamRangeTable fills and GetParamRange reads.
 * Every entry is compared with the layout fixture, indices outside it must give the all-zero
 * fallback, and the Upper and Lower layers must match. ParamValueFromNormalized is checked on
 * worked, clamped and NaN inputs. A second suite builds one Ondrel plugin and checks that the
 * table's engine values equal what each platform parameter's FromNormalized gives, and that the
 * normalized-value getters read the plugin's current state. Each suite builds the table in
 * SetUpTestSuite, and a rebuild is checked to leave it unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "ParamFixtureReader.h"
#include "core/Ondrel.h"
#include "core/ParamIndex.h"
#include "core/ParamRangeTable.h"
#include "platform/IPlugAPIBase.h"
#include "support/PreparedPlugin.h"

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class ParamRangeTable : public ::testing::Test
{
protected:
  static void SetUpTestSuite() { odl::BuildParamRangeTable(); }
};

// The fallback entry GetParamRange returns for unknown indices has every field zero, false or
// null.
bool IsAllZero(const odl::ParamRange& r)
{
  return r.minimum == 0.0 && r.maximum == 0.0 && r.defaultValue == 0.0 && r.exponent == 0.0 && !r.discrete &&
         r.stepCount == 0 && !r.logarithmic && r.curve == nullptr;
}

TEST_F(ParamRangeTable, IndicesOutsideTheLayoutGiveTheAllZeroFallback)
{
  // ParamValueFromNormalized is expected to give 0 for these indices as well, matching the
  // fallback's zero minimum and maximum.
  for (int index : {-1, -1000, 378, 379, 100000})
  {
    EXPECT_TRUE(IsAllZero(odl::GetParamRange(index))) << index;
    EXPECT_EQ(odl::ParamValueFromNormalized(index, 0.5), 0.0) << index;
  }
}

TEST_F(ParamRangeTable, EveryEntryMatchesTheDeclaredLayout)
{
  for (const auto& row : odl::test::LayoutRows())
  {
    SCOPED_TRACE(row.name);
    const odl::ParamRange& r = odl::GetParamRange(row.index);
    // Exact comparison: the table's numbers must equal the fixture's parsed doubles bit for bit.
    EXPECT_EQ(r.minimum, row.minimum);
    EXPECT_EQ(r.maximum, row.maximum);
    EXPECT_EQ(r.defaultValue, row.defaultValue);
    EXPECT_EQ(r.exponent, 1.0);
    EXPECT_FALSE(r.logarithmic);
    // Only the enumerations are discrete; the split point is continuous.
    EXPECT_EQ(r.discrete, row.kind == "enum");
    // A row without display texts must therefore have a step count of 0.
    EXPECT_EQ(r.stepCount, static_cast<int>(row.texts.size()));
    // A curve exactly where the parameter has a shape of its own.
    EXPECT_EQ(r.curve != nullptr, row.shape != "linear");
  }
}

TEST_F(ParamRangeTable, BothLayersGetIdenticalEntries)
{
  // Compares the curve pointers, so both layers must share one curve function rather than two
  // equal ones.
  auto same = [](const odl::ParamRange& a, const odl::ParamRange& b)
  {
    return a.minimum == b.minimum && a.maximum == b.maximum && a.defaultValue == b.defaultValue &&
           a.exponent == b.exponent && a.discrete == b.discrete && a.stepCount == b.stepCount &&
           a.logarithmic == b.logarithmic && a.curve == b.curve;
  };
  // Offset k of the Upper block pairs with offset k of the Lower block, for both the patch and the
  // tone parameters.
  for (int k = 0; k < odl::kNumPatchParams; ++k)
    EXPECT_TRUE(same(odl::GetParamRange(odl::kUpperPatch + k), odl::GetParamRange(odl::kLowerPatch + k))) << k;
  for (int k = 0; k < odl::kNumToneParams; ++k)
    EXPECT_TRUE(same(odl::GetParamRange(odl::kUpperTone + k), odl::GetParamRange(odl::kLowerTone + k))) << k;
}

struct EngineValueCase
{
  const char* what;
  int index;
  double normalized;
  double expected;
  // Zero demands an exact match; it is used for enum steps and clamped ends.
  double tolerance;
};

void PrintTo(const EngineValueCase& c, std::ostream* os)
{
  *os << c.what;
}

class ParamValueFromNormalizedCase : public ::testing::TestWithParam<EngineValueCase>
{
protected:
  static void SetUpTestSuite() { odl::BuildParamRangeTable(); }
};

TEST_P(ParamValueFromNormalizedCase, GivesTheEngineValueOfTheLayoutAndShapeTables)
{
  const auto& c = GetParam();
  EXPECT_NEAR(odl::ParamValueFromNormalized(c.index, c.normalized), c.expected, c.tolerance);
}

// The lambda names each instance after what, so those strings must be unique, valid test names.
// The clamp cases expect the range's end for inputs below 0, above 1 or infinite, and the NaN
// cases expect the parameter's default rather than an end.
INSTANTIATE_TEST_SUITE_P(
    Tables, ParamValueFromNormalizedCase,
    ::testing::Values(EngineValueCase{"AssignModeRoundsDown", odl::kAssignMode, 0.6, 2.0, 0.0},
                      EngineValueCase{"AssignModeRoundsHalfUp", odl::kAssignMode, 0.625, 3.0, 0.0},
                      EngineValueCase{"LowerAssignModeRoundsHalfUp", odl::kLowerAssignMode, 0.625, 3.0, 0.0},
                      EngineValueCase{"OctaveShiftMiddle", odl::kOctaveShift, 0.5, 2.0, 0.0},
                      EngineValueCase{"SplitPointIsNotRounded", odl::kSplitPoint, 0.5, 64.5, 1e-12},
                      EngineValueCase{"LfoRate", odl::kUpperTone + odl::kToneLfoRate, 0.5, 1.1702, 1e-12},
                      EngineValueCase{"LowerLfoRate", odl::kLowerTone + odl::kToneLfoRate, 0.5, 1.1702, 1e-12},
                      EngineValueCase{"VcfCutoff", odl::kUpperTone + odl::kToneVcfCutoff, 0.5, 548.75, 1e-9},
                      EngineValueCase{"Env1Decay", odl::kUpperTone + odl::kToneEnv1Decay, 0.5, 175.3542, 1e-9},
                      EngineValueCase{"SyncDivisionTop", odl::kLfo2SyncDiv, 1.0, 21.0, 0.0},
                      EngineValueCase{"FxTypeTop", odl::FxSlotTypeIndex(4), 1.0, 15.0, 0.0},
                      EngineValueCase{"CcMapBottom", odl::CcMapIndex(0), 0.0, -1.0, 0.0},
                      EngineValueCase{"CcMapTop", odl::CcMapIndex(188), 1.0, 127.0, 0.0},
                      EngineValueCase{"MasterLinear", odl::kMaster, 0.5, -15.0, 1e-12},
                      EngineValueCase{"BelowZeroClamps", odl::kTune, -0.5, -100.0, 0.0},
                      EngineValueCase{"AboveOneClamps", odl::kTune, 7.0, 100.0, 0.0},
                      EngineValueCase{"MinusInfinityClamps", odl::kUpperTone + odl::kToneVcfCutoff, -kInf, 5.0, 0.0},
                      EngineValueCase{"InfinityClamps", odl::kKeyMode, kInf, 3.0, 0.0},
                      EngineValueCase{"NaNGivesTheDefault", odl::kUpperTone + odl::kToneVcfCutoff, kNaN, 4000.0, 0.0},
                      EngineValueCase{"NaNGivesTheDefaultEnum", odl::kAssignMode, kNaN, 3.0, 0.0},
                      EngineValueCase{"NaNGivesTheDefaultLfo2", odl::kLfo2Rate, kNaN, 1.0, 0.0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ParamRangeTable, NoIndexAndNoInputGivesANumberOutsideTheRange)
{
  // Sweeps every index with NaN, infinities and out-of-range inputs. ASSERT stops at the first
  // value that is not finite or falls outside [minimum, maximum].
  for (int index = 0; index <= odl::kLastParamIndex; ++index)
  {
    const odl::ParamRange& r = odl::GetParamRange(index);
    for (double x : {kNaN, -kInf, -1.0, 0.0, 0.001, 0.37, 0.5, 0.999, 1.0, 2.0, kInf})
    {
      const double v = odl::ParamValueFromNormalized(index, x);
      ASSERT_TRUE(std::isfinite(v)) << index << " at " << x;
      ASSERT_GE(v, r.minimum) << index << " at " << x;
      ASSERT_LE(v, r.maximum) << index << " at " << x;
    }
  }
}

TEST_F(ParamRangeTable, BuildingAgainDoesNotChangeIt)
{
  const odl::ParamRange before = odl::GetParamRange(odl::kMaster);
  // The address must stay the same across a rebuild, so a ParamRange reference taken earlier stays
  // valid.
  const odl::ParamRange* address = &odl::GetParamRange(odl::kMaster);
  odl::BuildParamRangeTable();
  EXPECT_EQ(&odl::GetParamRange(odl::kMaster), address);
  EXPECT_EQ(odl::GetParamRange(odl::kMaster).defaultValue, before.defaultValue);
}

// --- The engine value equals the plain value the host sees -------------------

class ParamModelOnPlugin : public ::testing::Test
{
protected:
  // One plugin is shared by every test of the suite, so tests that change values set them back to
  // the defaults.
  static void SetUpTestSuite() { sPlug = odl::test::MakeWithManualTimer<odl::Ondrel>(iplug::InstanceInfo{}); }
  // Destroys the shared plugin when the suite ends.
  static void TearDownTestSuite() { sPlug.reset(); }
  static std::unique_ptr<odl::Ondrel> sPlug;
};

std::unique_ptr<odl::Ondrel> ParamModelOnPlugin::sPlug;

TEST_F(ParamModelOnPlugin, EngineValueEqualsThePlatformsPlainValueForEverySynthParameter)
{
  // 2001 samples, u = 0, 0.0005, ... 1, with both ends included.
  constexpr int kSteps = 2000;
  for (int index = 0; index < odl::kNumSynthParams; ++index)
  {
    const iplug::IParam* p = sPlug->GetParam(index);
    ASSERT_NE(p, nullptr);
    for (int k = 0; k <= kSteps; ++k)
    {
      const double u = static_cast<double>(k) / kSteps;
      const double engineValue = odl::ParamValueFromNormalized(index, u);
      // "Split Point" is continuous in the range table; the parameter itself
      // keeps whole keys (0.5 gives 64.5 in the table and 65 as its value).
      const double expected = index == odl::kSplitPoint ? std::round(engineValue) : engineValue;
      // ASSERT_EQ, not NEAR: the table and the platform parameter must compute the same double for
      // each sample.
      ASSERT_EQ(expected, p->FromNormalized(u)) << p->GetName() << " at " << u;
    }
  }
}

TEST_F(ParamModelOnPlugin, GettersReadTheCurrentNormalizedValue)
{
  const int cutoff = odl::kUpperTone + odl::kToneVcfCutoff;
  const int lowerCutoff = odl::kLowerTone + odl::kToneVcfCutoff;
  sPlug->GetParam(cutoff)->SetNormalized(0.5);
  sPlug->GetParam(lowerCutoff)->SetNormalized(0.25);
  sPlug->GetParam(odl::kMaster)->SetNormalized(0.8);

  // The getters return the normalized value, not the plain one, so 0.5 and 0.8 come back as set.
  EXPECT_NEAR(odl::GetParamNormalized(*sPlug, cutoff), 0.5, 1e-12);
  iplug::IPluginBase* base = sPlug.get();
  EXPECT_NEAR(odl::PluginParamValueGetter(odl::kMaster, base), 0.8, 1e-12);

  // The flag selects the Lower layer; both contexts are given the Upper cutoff index.
  odl::ToneParamGetterContext upper{base, false};
  odl::ToneParamGetterContext lower{base, true};
  EXPECT_NEAR(odl::ToneParamValueGetter(cutoff, &upper), 0.5, 1e-12);
  // A builder written for the Upper tone reads the Lower tone.
  EXPECT_NEAR(odl::ToneParamValueGetter(cutoff, &lower), 0.25, 1e-12);

  // Restores the defaults so later tests on the shared plugin start from a known state.
  sPlug->GetParam(cutoff)->SetToDefault();
  sPlug->GetParam(lowerCutoff)->SetToDefault();
  sPlug->GetParam(odl::kMaster)->SetToDefault();
}

TEST_F(ParamModelOnPlugin, GettersGiveZeroForIndicesThatNameNoParameter)
{
  iplug::IPluginBase* base = sPlug.get();
  // The test expects -1 and 378 to name no parameter; a null plugin or a null context gives 0 as
  // well.
  EXPECT_EQ(odl::GetParamNormalized(*sPlug, -1), 0.0);
  EXPECT_EQ(odl::GetParamNormalized(*sPlug, 378), 0.0);
  EXPECT_EQ(odl::PluginParamValueGetter(0, nullptr), 0.0);
  odl::ToneParamGetterContext lower{base, true};
  EXPECT_EQ(odl::ToneParamValueGetter(odl::kLastParamIndex, &lower), 0.0);
  EXPECT_EQ(odl::ToneParamValueGetter(odl::kUpperTone, nullptr), 0.0);
}

} // namespace
