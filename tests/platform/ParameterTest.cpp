/*
 * Tests IParam: enumeration texts are shown and parsed back, normalized and plain values are
 * clamped to the range with NaN giving the default, and integer values round to the nearest step.
 * Numbers are formatted and parsed in the C locale whatever the process locale is.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "platform/IPlugParameter.h"

using iplug::IParam;

TEST(IParam, EnumerationShowsItsTextsAndParsesThemBack)
{
  IParam p;
  p.InitEnum("Key Mode", 1, {"Whole", "Split-2", "Split-1", "Dual"});
  EXPECT_EQ(p.Int(), 1);
  // Four texts give three steps between the first and the last.
  EXPECT_EQ(p.GetStepCount(), 3);
  std::string s;
  p.GetDisplay(1.0, true, s);
  EXPECT_EQ(s, "Dual");
  double v = -1;
  ASSERT_TRUE(p.StringToValue("Split-1", v));
  EXPECT_EQ(v, 2.0);
  EXPECT_FALSE(p.StringToValue("Nonsense", v));
}

TEST(IParam, NormalizedValuesOutsideZeroToOneAndNaNNeverLeaveTheRange)
{
  IParam p;
  p.InitDouble("Cutoff", 50.0, 0.0, 100.0, 0.1);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Normalized values are clamped to 0..1 and then mapped linearly onto 0..100, so 0.25 gives 25,
  // and NaN falls back to the default of 50.
  struct Case
  {
    double in, expected;
  } cases[] = {{-3.0, 0.0}, {7.0, 100.0}, {nan, 50.0}, {0.25, 25.0}};
  for (const auto& c : cases)
  {
    p.SetNormalized(c.in);
    EXPECT_DOUBLE_EQ(p.Value(), c.expected);
  }
  p.Set(nan);
  EXPECT_EQ(p.Value(), 50.0);
  p.Set(1e9);
  EXPECT_EQ(p.Value(), 100.0);
}

TEST(IParam, SteppedValuesRoundToTheStep)
{
  IParam p;
  p.InitInt("Split Point", 60, 0, 127);
  p.Set(60.4);
  EXPECT_EQ(p.Value(), 60.0);
  p.Set(60.6);
  EXPECT_EQ(p.Value(), 61.0);
}

TEST(IParam, NumbersUseTheCLocaleWhateverTheProcessLocale)
{
  IParam p;
  p.InitDouble("Gain", 0.5, 0.0, 1.0, 0.01);
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // may not exist here; then nothing changes
  std::string s;
  p.GetDisplay(s);
  EXPECT_EQ(s, "0.50");
  double v = 0;
  ASSERT_TRUE(p.StringToValue("0.75", v));
  EXPECT_DOUBLE_EQ(v, 0.75);
  // Restores the locale so later tests see the one they started with.
  std::setlocale(LC_NUMERIC, saved.c_str());
}
