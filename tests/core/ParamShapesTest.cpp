/*
 * Tests the parameter shapes that GetParamShape provides, each through an IParam that
 * ParamWithShape builds with the range of the first layout row using it. The breakpoint suite
 * drives each shape from the measured points fixture. A shape must pass through each point,
 * interpolate geometrically or linearly at segment midpoints, and map each point's value back to
 * the start of its flat run. EveryShape checks monotonicity, round trips, exact agreement with the
 * engine's ParamCurve, clamping, NaN handling, cloning and display type. The golden suites pin
 * worked values in both directions, and the last tests cover the cutoff breakpoint table and
 * degenerate ranges of two curves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>

#include "ParamFixtureReader.h"
#include "core/ParamCurves.h"
#include "core/ParamShapes.h"

using iplug::IParam;
using odl::ParamCurve;
using odl::ParamShapeId;

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Ties a shape's name, which keys both fixtures, to its id and to the engine curve that must give
// the same values; Env1Attack and Env2Attack share EnvAttackCurve.
struct ShapeCase
{
  const char* name;
  ParamShapeId id;
  ParamCurve curve;
};

const ShapeCase kShapeCases[] = {
    {"BalanceShape", ParamShapeId::Balance, odl::BalanceCurve},
    {"DynamicsTimeShape", ParamShapeId::DynamicsTime, odl::DynamicsTimeCurve},
    {"Env1AttackShape", ParamShapeId::Env1Attack, odl::EnvAttackCurve},
    {"Env2AttackShape", ParamShapeId::Env2Attack, odl::EnvAttackCurve},
    {"Env1DecayShape", ParamShapeId::Env1Decay, odl::Env1DecayCurve},
    {"Env1ReleaseShape", ParamShapeId::Env1Release, odl::Env1ReleaseCurve},
    {"Env2DecayShape", ParamShapeId::Env2Decay, odl::Env2DecayCurve},
    {"Env2ReleaseShape", ParamShapeId::Env2Release, odl::Env2ReleaseCurve},
    {"EnvSustainShape", ParamShapeId::EnvSustain, odl::EnvSustainCurve},
    {"GlideTimeShape", ParamShapeId::GlideTime, odl::GlideTimeCurve},
    {"HpfCutoffShape", ParamShapeId::HpfCutoff, odl::HpfCutoffCurve},
    {"Lfo1DelayShape", ParamShapeId::Lfo1Delay, odl::Lfo1DelayCurve},
    {"Lfo1RateShape", ParamShapeId::Lfo1Rate, odl::Lfo1RateCurve},
    {"Lfo2RateShape", ParamShapeId::Lfo2Rate, odl::Lfo2RateCurve},
    {"PulseWidthShape", ParamShapeId::PulseWidth, odl::PulseWidthCurve},
    {"PwmAmountShape", ParamShapeId::PwmAmount, odl::PwmAmountCurve},
    {"VcaLevelShape", ParamShapeId::VcaLevel, odl::VcaLevelCurve},
    {"VcaLfoAmountShape", ParamShapeId::VcaLfoAmount, odl::VcaLfoAmountCurve},
    {"VcfCutoffShape", ParamShapeId::VcfCutoff, odl::VcfCutoffCurve},
    {"VcfEnvAmountShape", ParamShapeId::VcfEnvAmount, odl::VcfEnvAmountCurve},
    {"VcfLfoAmountShape", ParamShapeId::VcfLfoAmount, odl::VcfLfoAmountCurve},
    {"Vco2FineShape", ParamShapeId::Vco2Fine, odl::Vco2FineCurve},
    {"VcoModEnvShape", ParamShapeId::VcoModEnv, odl::VcoModEnvCurve},
    {"VcoModLfoShape", ParamShapeId::VcoModLfo, odl::VcoModLfoCurve},
};
// Adding a shape id without a case here fails to compile.
static_assert(std::size(kShapeCases) == odl::kNumParamShapes);

void PrintTo(const ShapeCase& c, std::ostream* os)
{
  *os << c.name;
}

const ShapeCase& CaseNamed(const std::string& name)
{
  for (const auto& c : kShapeCases)
  {
    if (name == c.name)
      return c;
  }
  // A misspelled name fails the test loudly instead of testing some other shape.
  throw std::runtime_error("no shape named " + name);
}

// A parameter with the range of the first declared parameter that uses the
// shape; the platform keeps its own clone of the shape.
std::unique_ptr<IParam> ParamWithShape(const std::string& name)
{
  // The shape maps through the parameter's minimum and maximum, so it is tested on the range it
  // serves in the layout.
  const odl::test::LayoutRow* row = odl::test::FirstRowWithShape(name);
  if (!row)
    throw std::runtime_error("no parameter uses " + name);
  auto p = std::make_unique<IParam>();
  p->InitDouble(row->name.c_str(), row->defaultValue, row->minimum, row->maximum, row->step, "", 0, "",
                odl::GetParamShape(CaseNamed(name).id));
  return p;
}

double ToValue(const IParam& p, double normalized)
{
  // Calls the shape directly; the parameter passed along supplies the minimum and maximum.
  return p.GetShape()->NormalizedToValue(normalized, p);
}

double ToNormalized(const IParam& p, double value)
{
  return p.GetShape()->ValueToNormalized(value, p);
}

double Tolerance(double expected)
{
  // Relative above magnitude 1, absolute below it: 548.75 allows 5.4875e-7, and 0.3567 allows
  // 1e-9.
  return 1e-9 * std::max(1.0, std::fabs(expected));
}

std::string CaseName(const std::string& shape)
{
  // Drops the trailing "Shape", so "VcfCutoffShape" names its instance "VcfCutoff".
  return shape.substr(0, shape.size() - std::string("Shape").size());
}

// --- The breakpoint tables of tests/fixtures ---------------------------------

class ShapeBreakpoints : public ::testing::TestWithParam<odl::test::ShapePoints>
{
};

TEST_P(ShapeBreakpoints, PassesThroughEveryBreakpoint)
{
  const auto& t = GetParam();
  const auto p = ParamWithShape(t.shape);
  for (size_t i = 0; i < t.x.size(); ++i)
    EXPECT_NEAR(ToValue(*p, t.x[i] / t.xScale), t.y[i], Tolerance(t.y[i])) << "x = " << t.x[i];
}

TEST_P(ShapeBreakpoints, InterpolatesLinearlyOrGeometricallyBetweenBreakpoints)
{
  const auto& t = GetParam();
  const auto p = ParamWithShape(t.shape);
  const bool alwaysGeometric = t.shape == "Lfo1RateShape" || t.shape == "VcfCutoffShape";
  const bool geometricWhenRising = t.shape == "HpfCutoffShape";
  for (size_t i = 1; i < t.x.size(); ++i)
  {
    const double y0 = t.y[i - 1];
    const double y1 = t.y[i];
    // The HPF cutoff is geometric only on a rise from a positive value; flat segments and segments
    // starting at zero are linear. For example, a segment from 20 to 21.36 gives sqrt(20 × 21.36)
    // ≈ 20.669 at its midpoint.
    const bool geometric = alwaysGeometric || (geometricWhenRising && y0 > 0.0 && y0 < y1);
    const double expected = geometric ? std::sqrt(y0 * y1) : 0.5 * (y0 + y1);
    const double mid = 0.5 * (t.x[i - 1] + t.x[i]) / t.xScale;
    EXPECT_NEAR(ToValue(*p, mid), expected, Tolerance(expected)) << "between x = " << t.x[i - 1] << " and " << t.x[i];
  }
}

TEST_P(ShapeBreakpoints, MapsEveryBreakpointValueBackToTheFirstPointOfItsRun)
{
  const auto& t = GetParam();
  const auto p = ParamWithShape(t.shape);
  const size_t last = t.y.size() - 1;
  // Only the dynamics time keeps its final run of equal points on its first
  // point; every other table maps its last value to 1.
  const bool finalRunToOne = t.shape != "DynamicsTimeShape";
  for (size_t i = 0; i <= last; ++i)
  {
    size_t first = i;
    // Walks back over equal neighbours. For y = 1, 2, 2, 3, the point i = 2 walks back to index 1
    // and expects x[1] / xScale.
    while (first > 0 && t.y[first - 1] == t.y[i])
      --first;
    double expected = t.x[first] / t.xScale;
    // Any value equal to the table's last value expects 1, wherever it sits.
    if (finalRunToOne && t.y[i] == t.y[last])
      expected = 1.0;
    EXPECT_NEAR(ToNormalized(*p, t.y[i]), expected, 1e-9) << "y = " << t.y[i];
  }
}

// ValuesIn copies the rows parsed from the points fixture. An empty fixture gives no instances,
// which the count check below catches.
INSTANTIATE_TEST_SUITE_P(AllTables, ShapeBreakpoints, ::testing::ValuesIn(odl::test::ShapePointRows()),
                         [](const auto& info) { return CaseName(info.param.shape); });

TEST(ShapeBreakpointFixture, CoversEveryTableShape)
{
  // 23 tables: all shapes but the LFO-2 rate's formula (the pulse width's
  // formula is a straight line, given by its two end points).
  EXPECT_EQ(odl::test::ShapePointRows().size(), 23u);
}

// --- Every shape -------------------------------------------------------------

class EveryShape : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P(EveryShape, IsMonotoneAndRoundTripsToTheInputOrTheEdgeOfAFlatRun)
{
  const auto p = ParamWithShape(GetParam().name);
  constexpr int kSteps = 4000;
  double previous = -kInf;
  for (int k = 0; k <= kSteps; ++k)
  {
    const double u = static_cast<double>(k) / kSteps;
    const double v = ToValue(*p, u);
    ASSERT_TRUE(std::isfinite(v)) << "u = " << u;
    // Pulse width falls by design (50 % at 0); all others rise.
    if (GetParam().id == ParamShapeId::PulseWidth)
      EXPECT_LE(v, -previous + 1e-12) << "u = " << u;
    else
      EXPECT_GE(v, previous - 1e-12) << "u = " << u;
    // For pulse width, previous holds -v, so the check v <= -previous means the value did not
    // rise. Starting at -infinity lets u = 0 pass either way.
    previous = GetParam().id == ParamShapeId::PulseWidth ? -v : v;

    const double back = ToNormalized(*p, v);
    // A round trip within 1e-9 is the normal case; anything else must sit on a flat run.
    if (std::fabs(back - u) < 1e-9)
      continue;
    // Elsewhere the value must be held by a flat run from u to where it maps:
    // the run's first point, or 1 for a run that ends the table (a value
    // landing on the far end of an inner run would move with every save).
    if (back > u)
    {
      // A forward jump is allowed only to 1, the end of a final flat run.
      EXPECT_EQ(back, 1.0) << "u = " << u << " maps forward to " << back;
    }
    EXPECT_NEAR(ToValue(*p, back), v, Tolerance(v)) << "u = " << u << " maps back to " << back;
    // Sampling a quarter, half and three quarters of the way from u to back checks that the run is
    // flat, not just equal at both ends.
    for (double f : {0.25, 0.5, 0.75})
      EXPECT_NEAR(ToValue(*p, u + f * (back - u)), v, Tolerance(v)) << "u = " << u << " maps back to " << back;
  }
}

TEST_P(EveryShape, EngineCurveEqualsTheShapeEverywhere)
{
  const auto p = ParamWithShape(GetParam().name);
  const ParamCurve curve = GetParam().curve;
  constexpr int kSteps = 20000;
  for (int k = 0; k <= kSteps; ++k)
  {
    const double u = static_cast<double>(k) / kSteps;
    // Exact equality at 20001 points: the engine curve and the shape must compute the same double,
    // not merely close ones.
    ASSERT_EQ(curve(u, p->GetMin(), p->GetMax()), ToValue(*p, u)) << "u = " << u;
  }
  for (double u : {-1.0, -kInf, 2.0, kInf, 1e300})
    EXPECT_EQ(curve(u, p->GetMin(), p->GetMax()), ToValue(*p, u)) << "u = " << u;
}

TEST_P(EveryShape, InputsOutsideZeroToOneGiveTheEndValues)
{
  const auto p = ParamWithShape(GetParam().name);
  // Inputs past either end, including the infinities, must equal the end values exactly.
  EXPECT_EQ(ToValue(*p, -0.5), ToValue(*p, 0.0));
  EXPECT_EQ(ToValue(*p, -kInf), ToValue(*p, 0.0));
  EXPECT_EQ(ToValue(*p, 1.5), ToValue(*p, 1.0));
  EXPECT_EQ(ToValue(*p, kInf), ToValue(*p, 1.0));
}

TEST_P(EveryShape, NotANumberNeverComesOut)
{
  const auto p = ParamWithShape(GetParam().name);
  const ParamCurve curve = GetParam().curve;
  const double atNaN = curve(kNaN, p->GetMin(), p->GetMax());
  const double atOne = curve(1.0, p->GetMin(), p->GetMax());
  // A NaN input to the engine curve is expected to give the value at 1.
  EXPECT_NEAR(atNaN, atOne, Tolerance(atOne));
  for (double v : {kNaN, kInf, -kInf, 1e300, -1e300})
  {
    const double n = ToNormalized(*p, v);
    // Written as a range test so that a NaN result fails, since every comparison with NaN is
    // false.
    EXPECT_TRUE(n >= 0.0 && n <= 1.0) << "plain " << v << " gives " << n;
  }
}

TEST_P(EveryShape, CloneIsOfTheSameClassAsTheOriginal)
{
  const IParam::Shape& shape = odl::GetParamShape(GetParam().id);
  // Clone returns an owning raw pointer; typeid on the dereferenced objects gives their dynamic
  // classes.
  std::unique_ptr<IParam::Shape> clone(shape.Clone());
  EXPECT_EQ(typeid(*clone), typeid(shape));
  EXPECT_EQ(clone->GetDisplayType(), shape.GetDisplayType());
}

TEST_P(EveryShape, TellsTheHostItsDisplayType)
{
  const odl::test::LayoutRow* row = odl::test::FirstRowWithShape(GetParam().name);
  ASSERT_NE(row, nullptr);
  // The display type the shape reports must equal the fixture's display-type column for its first
  // parameter.
  EXPECT_EQ(static_cast<int>(odl::GetParamShape(GetParam().id).GetDisplayType()), row->displayType);
}

INSTANTIATE_TEST_SUITE_P(AllShapes, EveryShape, ::testing::ValuesIn(kShapeCases),
                         [](const auto& info) { return CaseName(info.param.name); });

TEST(ParamShapes, AreTwentyFourDistinctClasses)
{
  std::set<std::string> classes;
  for (const auto& c : kShapeCases)
    classes.insert(typeid(odl::GetParamShape(c.id)).name());
  EXPECT_EQ(classes.size(), 24u);
}

// --- Worked values of the parameter curves ---------------------------------
// Read off the measured panel responses in tests/fixtures/param_shape_points.tsv
// (between two of its points a curve runs geometrically or linearly).

struct GoldenValue
{
  const char* shape;
  double normalized;
  double expected;
  double tolerance;
};

void PrintTo(const GoldenValue& g, std::ostream* os)
{
  *os << g.shape << " at " << g.normalized;
}

class ShapeGoldenValue : public ::testing::TestWithParam<GoldenValue>
{
};

TEST_P(ShapeGoldenValue, MatchesTheShapePointsTable)
{
  const auto& g = GetParam();
  const auto p = ParamWithShape(g.shape);
  EXPECT_NEAR(ToValue(*p, g.normalized), g.expected, g.tolerance);
}

// The index suffix keeps names unique where one shape has several cases. HpfCutoff and Lfo1Rate
// each appear twice, once as the geometric mean of their breakpoints and once as a rounded number,
// e.g. 0.02 × sqrt(0.0337 / 0.02) ≈ 0.025962. Pulse width falls linearly from 50 at 0 to 0 at 1,
// so 0.3 gives 50 − 0.3 × 50 = 35.
INSTANTIATE_TEST_SUITE_P(
    ShapePoints, ShapeGoldenValue,
    ::testing::Values(
        GoldenValue{"Env1DecayShape", 0.5, 175.3542, 1e-9}, GoldenValue{"Env2DecayShape", 0.5, 388.8438, 1e-9},
        GoldenValue{"EnvSustainShape", 0.5, 0.356732, 1e-12},
        GoldenValue{"HpfCutoffShape", 0.125, 20.0 * std::sqrt(21.36 / 20.0), 1e-9},
        GoldenValue{"HpfCutoffShape", 0.125, 20.669, 1e-3}, GoldenValue{"VcfCutoffShape", 0.05, 7.937005, 1e-6},
        GoldenValue{"VcfCutoffShape", 0.1, 12.59921, 1e-5}, GoldenValue{"VcfCutoffShape", 0.5, 548.75, 1e-9},
        GoldenValue{"Lfo1RateShape", 0.05, 0.02 * std::sqrt(0.0337 / 0.02), 1e-12},
        GoldenValue{"Lfo1RateShape", 0.05, 0.025962, 1e-6}, GoldenValue{"Lfo1RateShape", 0.5, 1.1702, 1e-12},
        GoldenValue{"GlideTimeShape", 0.25, 14.0, 1e-12}, GoldenValue{"GlideTimeShape", 0.75, 270.5, 1e-9},
        GoldenValue{"Lfo2RateShape", 0.5, 3.896991, 1e-6}, GoldenValue{"Lfo2RateShape", 0.0, 0.016, 1e-15},
        GoldenValue{"Lfo2RateShape", 1.0, 16.0, 1e-12}, GoldenValue{"PulseWidthShape", 0.0, 50.0, 0.0},
        GoldenValue{"PulseWidthShape", 1.0, 0.0, 0.0}, GoldenValue{"PulseWidthShape", 0.3, 35.0, 1e-12}),
    [](const auto& info) { return CaseName(info.param.shape) + "_" + std::to_string(info.index); });

struct GoldenInverse
{
  const char* shape;
  double plain;
  double expected;
  double tolerance;
};

void PrintTo(const GoldenInverse& g, std::ostream* os)
{
  *os << g.shape << " of " << g.plain;
}

class ShapeGoldenInverse : public ::testing::TestWithParam<GoldenInverse>
{
};

TEST_P(ShapeGoldenInverse, MatchesTheShapePointsTable)
{
  const auto& g = GetParam();
  const auto p = ParamWithShape(g.shape);
  EXPECT_NEAR(ToNormalized(*p, g.plain), g.expected, g.tolerance);
}

// Plain values at or below a shape's bottom map to exactly 0 and values at or above its top map to
// exactly 1. The HPF cases at 5, 19.99 and 20 and the attack cases around 20352.08 check this.
// Pulse width inverts, so 50 gives 0 and 0 gives 1.
INSTANTIATE_TEST_SUITE_P(
    ShapePoints, ShapeGoldenInverse,
    ::testing::Values(
        GoldenInverse{"VcfCutoffShape", 4000.0, 0.7215, 1e-4}, GoldenInverse{"VcfCutoffShape", 5.0, 0.0, 0.0},
        GoldenInverse{"VcfCutoffShape", 30000.0, 1.0, 0.0}, GoldenInverse{"PulseWidthShape", 50.0, 0.0, 0.0},
        GoldenInverse{"PulseWidthShape", 0.0, 1.0, 0.0}, GoldenInverse{"DynamicsTimeShape", 0.0838, 0.2, 1e-12},
        GoldenInverse{"DynamicsTimeShape", 1.0, 0.95, 1e-12}, GoldenInverse{"Env1AttackShape", 20352.0833, 1.0, 0.0},
        GoldenInverse{"Env1AttackShape", 20352.09, 1.0, 0.0}, GoldenInverse{"Env1AttackShape", 20352.1, 1.0, 0.0},
        GoldenInverse{"Env1AttackShape", 2.0, 0.0, 0.0}, GoldenInverse{"Env2AttackShape", 2.0, 0.0, 0.0},
        GoldenInverse{"HpfCutoffShape", 5.0, 0.0, 0.0}, GoldenInverse{"HpfCutoffShape", 19.99, 0.0, 0.0},
        GoldenInverse{"HpfCutoffShape", 20.0, 0.0, 0.0}, GoldenInverse{"Lfo2RateShape", 3.896991, 0.5, 1e-6},
        GoldenInverse{"Lfo2RateShape", 0.016, 0.0, 0.0}, GoldenInverse{"Lfo2RateShape", 16.0, 1.0, 0.0},
        GoldenInverse{"Lfo1RateShape", 0.02, 0.0, 0.0}, GoldenInverse{"Lfo1RateShape", 65.1064, 1.0, 0.0},
        GoldenInverse{"Lfo1RateShape", 65.11, 1.0, 0.0}, GoldenInverse{"Vco2FineShape", 0.0, 0.5, 1e-12},
        GoldenInverse{"GlideTimeShape", 14.0, 0.25, 1e-12}),
    [](const auto& info) { return CaseName(info.param.shape) + "_" + std::to_string(info.index); });

// --- The cutoff curve ----------------------------------------------------------

TEST(CutoffBreakpointTable, HoldsTheBase2LogarithmsOfTheCutoffFrequencies)
{
  const double hz[] = {5,       20,      55.6,   72.59,   112.22,  164.6,    239.85,   370.23,  548.75, 869.63,
                       1320.47, 2013.03, 3351.5, 5056.53, 8046.93, 12324.85, 17010.45, 23661.1, 30000};
  // hz holds 19 frequencies in table order; exp2 of each entry must recover them within
  // EXPECT_DOUBLE_EQ's four-ULP margin.
  for (int i = 0; i < odl::kNumCutoffBreakpoints; ++i)
    EXPECT_DOUBLE_EQ(std::exp2(odl::CutoffBreakpointTable[static_cast<size_t>(i)]), hz[i]) << i;
}

TEST(VcfCutoffFromNormalized, GivesTheMinimumForAnUnusableRangeAndLimitsToAUsableOne)
{
  // A minimum of zero or below, or a minimum not below the maximum, gives the minimum back.
  EXPECT_EQ(odl::VcfCutoffFromNormalized(0.5, 0.0, 30000.0), 0.0);
  EXPECT_EQ(odl::VcfCutoffFromNormalized(0.5, -3.0, 30000.0), -3.0);
  EXPECT_EQ(odl::VcfCutoffFromNormalized(0.5, 100.0, 100.0), 100.0);
  // Results are limited to the 1000 to 2000 range: 0.5 gives 1000 and 0.9 gives 2000, and NaN
  // gives the maximum.
  EXPECT_EQ(odl::VcfCutoffFromNormalized(0.5, 1000.0, 2000.0), 1000.0);
  EXPECT_EQ(odl::VcfCutoffFromNormalized(0.9, 1000.0, 2000.0), 2000.0);
  EXPECT_EQ(odl::VcfCutoffFromNormalized(kNaN, 5.0, 20000.0), 20000.0);
}

TEST(Lfo2RateCurve, GivesTheMinimumForAnUnusableRange)
{
  // A zero minimum, or a minimum equal to the maximum, gives the minimum; the inverse gives 0 for
  // a zero minimum.
  EXPECT_EQ(odl::Lfo2RateCurve(0.5, 0.0, 16.0), 0.0);
  EXPECT_EQ(odl::Lfo2RateCurve(0.5, 4.0, 4.0), 4.0);
  EXPECT_EQ(odl::Lfo2RateToNormalized(3.0, 0.0, 16.0), 0.0);
}

} // namespace
