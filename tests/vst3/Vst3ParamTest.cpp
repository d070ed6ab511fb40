// The parameters as the host sees them: count, ids, names, units, flags,
// texts in both directions and the units (groups).

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "Vst3TestHost.h"
#include "tests/support/CaseName.h"

namespace odltest
{
namespace
{

// Drives the plug-in's edit controller the way a host does and checks the parameter list it
// reports. The list holds kPlugParams (378) of the plug-in's own parameters with ids 0..377, then
// hidden MIDI-controller parameters and one bypass. Each test gets a fresh component from the
// Vst3Params fixture, initialized with its own HostContext and terminated afterwards. The Info and
// Text helpers look up parameter info and texts through the controller. The tests cover ids,
// names, units, flags, defaults, text conversion in both directions, value conversion and the
// mapping of groups to units.
constexpr int kPlugParams = 378;

class Vst3Params : public ::testing::Test
{
protected:
  // Each test starts from a loaded module and an initialized component; a failed ASSERT here ends
  // the test before its body runs.
  void SetUp() override
  {
    ASSERT_TRUE(LoadedModule::Get().IsLoaded()) << LoadedModule::Get().Error();
    ASSERT_TRUE(mInstance.Ok());
    ASSERT_EQ(mInstance.mComponent->initialize(&mContext), kResultOk);
    // The controller pointer is borrowed from mInstance and is not released here, so it is valid
    // only while mInstance lives.
    mController = mInstance.mController;
  }
  // Pairs with the initialize call in SetUp so every test leaves the component terminated.
  void TearDown() override { mInstance.mComponent->terminate(); }

  // Uses EXPECT, not ASSERT, so an unknown id is reported with the id and the test goes on with a
  // zeroed ParameterInfo.
  ParameterInfo Info(ParamID id)
  {
    ParameterInfo info{};
    EXPECT_TRUE(FindParamInfo(*mController, id, info)) << id;
    return info;
  }
  // Returns the controller's display text for a normalized value, converted from String128 to
  // ASCII.
  std::string Text(ParamID id, ParamValue normalized)
  {
    String128 s{};
    EXPECT_EQ(mController->getParamStringByValue(id, normalized, s), kResultOk);
    return Ascii(s);
  }

  HostContext mContext;
  Instance mInstance;
  IEditController* mController = nullptr;
};

TEST_F(Vst3Params, ListsThePlugInsParametersFirstInIndexOrder)
{
  const int32 count = mController->getParameterCount();
  // Strictly greater, because the hidden MIDI parameters and the bypass follow the plug-in's own
  // parameters.
  ASSERT_GT(count, kPlugParams);
  std::set<ParamID> ids;
  for (int32 i = 0; i < count; ++i)
  {
    ParameterInfo info{};
    ASSERT_EQ(mController->getParameterInfo(i, info), kResultOk);
    // For the first 378 indices the id equals the index; every later id must lie above 377 so it
    // cannot collide with them.
    if (i < kPlugParams)
      EXPECT_EQ(info.id, static_cast<ParamID>(i));
    else
      EXPECT_GT(info.id, static_cast<ParamID>(kPlugParams - 1));
    // insert reports false for an id already seen, which catches a duplicate anywhere in the list.
    EXPECT_TRUE(ids.insert(info.id).second) << "duplicate id " << info.id;
  }
  ParameterInfo info{};
  // count is one past the last index and -1 is negative; both must be refused rather than fill
  // info.
  EXPECT_NE(mController->getParameterInfo(count, info), kResultOk);
  EXPECT_NE(mController->getParameterInfo(-1, info), kResultOk);
}

TEST_F(Vst3Params, HasExactlyOneBypassAndHidesTheMidiParameters)
{
  int bypasses = 0;
  int visibleBeyondPlugIn = 0;
  // Only the entries after the plug-in's own parameters are checked here.
  for (int32 i = kPlugParams; i < mController->getParameterCount(); ++i)
  {
    ParameterInfo info{};
    ASSERT_EQ(mController->getParameterInfo(i, info), kResultOk);
    // The bypass flag is tested first, so the bypass counts as a bypass whether or not it is
    // hidden; every other extra entry must be hidden.
    if (info.flags & ParameterInfo::kIsBypass)
      ++bypasses;
    else if (!(info.flags & ParameterInfo::kIsHidden))
      ++visibleBeyondPlugIn;
  }
  EXPECT_EQ(bypasses, 1);
  EXPECT_EQ(visibleBeyondPlugIn, 0);
}

struct NameCase
{
  ParamID id;
  const char* title;
  const char* units;
  bool automatable;
};

class Vst3ParamNames : public Vst3Params, public ::testing::WithParamInterface<NameCase>
{
};

TEST_P(Vst3ParamNames, CarryTheDeclaredNameUnitAndAutomation)
{
  const NameCase& c = GetParam();
  const ParameterInfo info = Info(c.id);
  EXPECT_EQ(Ascii(info.title), c.title);
  EXPECT_EQ(Ascii(info.units), c.units);
  EXPECT_EQ((info.flags & ParameterInfo::kCanAutomate) != 0, c.automatable);
}

// Ids 17 and 66 are reserved and not automatable; the "CC Map" entries from 189 to 377 are not
// automatable either, and 377 is the last id below kPlugParams.
INSTANTIATE_TEST_SUITE_P(Declared, Vst3ParamNames,
                         ::testing::Values(NameCase{0, "Master", "dB", true}, NameCase{1, "Tune", "cents", true},
                                           NameCase{3, "Key Mode", "", true}, NameCase{17, "Upper Reserved", "", false},
                                           NameCase{29, "Upper VCF Cutoff", "Hz", true},
                                           NameCase{66, "Lower Reserved", "", false},
                                           NameCase{115, "Oversampling", "", true}, NameCase{118, "FX 1 P0", "", true},
                                           NameCase{189, "CC Map: Master", "", false},
                                           NameCase{218, "CC Map: Upper VCF Cutoff", "", false},
                                           NameCase{377, "CC Map: Lower LFO2 Sync Div", "", false}),
                         [](const auto& info)
                         {
                           // The case name comes from the title alone, so two cases with the same
                           // title would clash.
                           const auto& c = info.param;
                           return odl::test::CaseName(c.title);
                         });

TEST_F(Vst3Params, EnumerationsAreListsWithTheirStepCount)
{
  const ParameterInfo keyMode = Info(3);
  EXPECT_TRUE(keyMode.flags & ParameterInfo::kIsList);
  // stepCount is the number of values minus one: Key Mode has four values (0..3), so 3; the seven
  // VCO2 ranges give 6.
  EXPECT_EQ(keyMode.stepCount, 3);
  const ParameterInfo range = Info(24); // "Upper VCO2 Range", seven values
  EXPECT_TRUE(range.flags & ParameterInfo::kIsList);
  EXPECT_EQ(range.stepCount, 6);
  const ParameterInfo tune = Info(1);
  EXPECT_FALSE(tune.flags & ParameterInfo::kIsList);
}

TEST_F(Vst3Params, DefaultsAreNormalizedThroughTheRange)
{
  // "Master": -12 dB in -30..0 dB; "Tune": 0 in -100..100; "Key Mode": 0 of 0..3.
  EXPECT_NEAR(Info(0).defaultNormalizedValue, 0.6, 1e-9);
  // (-12 - -30) / 30 = 0.6 for Master; (0 + 100) / 200 = 0.5 for Tune; value 0 of 0..3 is 0.0 for
  // Key Mode.
  EXPECT_NEAR(Info(1).defaultNormalizedValue, 0.5, 1e-9);
  EXPECT_NEAR(Info(3).defaultNormalizedValue, 0.0, 1e-9);
  // After initialize, the live value of Master equals its declared default.
  EXPECT_NEAR(mController->getParamNormalized(0), 0.6, 1e-9);
}

TEST_F(Vst3Params, ShowsEnumerationTextsAndNumbers)
{
  // With four values, normalized 2/3 selects index 2 ("Split-1") and 1.0 selects index 3 ("Dual").
  EXPECT_EQ(Text(3, 2.0 / 3.0), "Split-1");
  EXPECT_EQ(Text(3, 1.0), "Dual");
  // Normalized 0.0 selects the first of the seven ranges.
  EXPECT_EQ(Text(24, 0.0), "LOW");
  EXPECT_EQ(Text(11, 0.52), "6.5"); // "Bend Range" 0..12.5
}

struct TypedCase
{
  ParamID id;
  const char* text;
  double normalized;
};

class Vst3ParamTyped : public Vst3Params, public ::testing::WithParamInterface<TypedCase>
{
};

TEST_P(Vst3ParamTyped, ParsesATypedValueBack)
{
  const TypedCase& c = GetParam();
  String128 s{};
  ToString128(c.text, s);
  // Starts at -1 so a call that never writes the result cannot pass by chance.
  ParamValue normalized = -1.0;
  ASSERT_EQ(mController->getParamValueByString(c.id, s, normalized), kResultOk) << c.text;
  EXPECT_NEAR(normalized, c.normalized, 1e-9) << c.text;
}

// Tune "-50" gives (-50 + 100) / 200 = 0.25; "1000" lies above 100 and still parses, giving 1.0;
// "Split-2" is index 1 of 0..3, so 1/3; 0.52 * 12.5 = 6.5.
INSTANTIATE_TEST_SUITE_P(Typed, Vst3ParamTyped,
                         ::testing::Values(TypedCase{11, "6.5", 0.52}, TypedCase{3, "Split-2", 1.0 / 3.0},
                                           TypedCase{1, "-50", 0.25}, TypedCase{1, "1000", 1.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           // The name is built from the id and the text because id 1 appears in
                           // two cases.
                           return odl::test::CaseName("Param", c.id, c.text);
                         });

TEST_F(Vst3Params, RefusesTextThatIsNoValue)
{
  String128 s{};
  ToString128("loud", s);
  ParamValue normalized = 0.0;
  // "loud" is not a number, so Bend Range must refuse it.
  EXPECT_NE(mController->getParamValueByString(11, s, normalized), kResultOk);
}

TEST_F(Vst3Params, ConvertsBetweenPlainAndNormalized)
{
  EXPECT_NEAR(mController->normalizedParamToPlain(11, 0.52), 6.5, 1e-9);
  EXPECT_NEAR(mController->plainParamToNormalized(11, 6.5), 0.52, 1e-9);
  // -30 + 0.6 * 30 = -12 dB for Master.
  EXPECT_NEAR(mController->normalizedParamToPlain(0, 0.6), -12.0, 1e-9);
}

TEST_F(Vst3Params, ControllerChangesReachThePlugIn)
{
  ASSERT_EQ(mController->setParamNormalized(11, 0.52), kResultOk);
  EXPECT_NEAR(mController->getParamNormalized(11), 0.52, 1e-9);
  // A NaN is refused and the earlier 0.52 stays in place.
  EXPECT_NE(mController->setParamNormalized(11, std::nan("")), kResultOk);
  EXPECT_NEAR(mController->getParamNormalized(11), 0.52, 1e-9);
}

TEST_F(Vst3Params, GroupsBecomeUnits)
{
  IUnitInfo* units = nullptr;
  // IUnitInfo is queried from the component; the reference this returns is released at the end of
  // the test.
  ASSERT_EQ(mInstance.mComponent->queryInterface(IUnitInfo_iid, reinterpret_cast<void**>(&units)), kResultOk);
  const auto unitName = [&](UnitID id)
  {
    for (int32 i = 0; i < units->getUnitCount(); ++i)
    {
      UnitInfo u{};
      if (units->getUnitInfo(i, u) == kResultOk && u.id == id)
        return Ascii(u.name);
    }
    return std::string("<none>");
  };
  UnitInfo root{};
  // Index 0 must be the root unit.
  ASSERT_EQ(units->getUnitInfo(0, root), kResultOk);
  EXPECT_EQ(root.id, kRootUnitId);
  EXPECT_EQ(Info(0).unitId, kRootUnitId); // "Master" has no group
  EXPECT_EQ(unitName(Info(29).unitId), "Upper VCF");
  EXPECT_EQ(unitName(Info(1).unitId), "Master");
  // Cutoff and resonance must share one unit id, while the lower filter cutoff at 78 must have
  // another.
  EXPECT_EQ(Info(29).unitId, Info(30).unitId); // cutoff and resonance share "Upper VCF"
  EXPECT_NE(Info(29).unitId, Info(78).unitId); // "Lower VCF" is another
  units->release();
}

} // namespace
} // namespace odltest
