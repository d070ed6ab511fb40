#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/fx/SynthChorus.h"
#include "tests/support/CaseName.h"

namespace
{

using odl::dsp::SynthChorus;

// One voicing: model/mode values as set from the page, and the published
// rate, delay, depth, width scale and filter corners of that voicing.
struct Voicing
{
  const char* name;
  double modelValue;
  double modeValue;
  double lfoHz;
  double delaySeconds;
  double depth;
  double preHz;
  double postHz;
  double widthScale;
};

const Voicing kVoicings[] = {
    {"Model60ModeI", 0.0, 0.0, 0.51, 0.0072, 0.16, 7200.0, 5200.0, 1.0},
    {"Model60ModeII", 0.0, 0.5, 0.86, 0.0067, 0.24, 7200.0, 5200.0, 1.0},
    {"Model60ModeIandII", 0.0, 1.0, 7.1, 0.0058, 0.12, 7600.0, 5600.0, 1.04},
    {"Model106ModeI", 1.0, 0.0, 0.6, 0.0066, 0.18, 8400.0, 6300.0, 1.08},
    {"Model106ModeII", 1.0, 0.5, 1.08, 0.0061, 0.28, 8500.0, 6500.0, 1.14},
    {"Model106ModeIandII", 1.0, 1.0, 6.7, 0.0053, 0.15, 9000.0, 7000.0, 1.16},
};

class SynthChorusVoicing : public ::testing::TestWithParam<Voicing>
{
protected:
  SynthChorus MakeChorus(double sampleRate) const
  {
    SynthChorus c;
    c.Prepare(sampleRate);
    c.SetParam(0, GetParam().modelValue);
    c.SetParam(1, GetParam().modeValue);
    return c;
  }
};

TEST_P(SynthChorusVoicing, LfoExtremesDivideTheBaseDelayByOnePlusMinusDepth)
{
  const Voicing& v = GetParam();
  for (double fs : {44100.0, 48000.0, 96000.0})
  {
    const SynthChorus c = MakeChorus(fs);
    const double base = v.delaySeconds * fs;
    EXPECT_NEAR(c.LineDelaySamples(1.0), base / (1.0 + v.depth), 1e-9) << fs;
    EXPECT_NEAR(c.LineDelaySamples(-1.0), base / (1.0 - v.depth), 1e-9) << fs;
    EXPECT_NEAR(c.LineDelaySamples(0.0), base, 1e-9) << fs;
  }
}

TEST_P(SynthChorusVoicing, DelaysStayInsideTheLineAtEveryRate)
{
  for (double fs : {22050.0, 384000.0, 1.0e6})
  {
    const SynthChorus c = MakeChorus(fs);
    for (double t : {-1.0, 1.0})
    {
      EXPECT_GE(c.LineDelaySamples(t), 1.0);
      EXPECT_LE(c.LineDelaySamples(t), SynthChorus::kLineSize - 4.0);
    }
  }
}

// The impulse response of each line is the pre-filter, the modulated delay
// and the post-filter in a row; its centroid is the delay at the moment of
// the read plus the two one-poles' group delays (1 - c) / c.
TEST_P(SynthChorusVoicing, ImpulseEchoesSitAtTheModulatedDelayOfEachLine)
{
  const Voicing& v = GetParam();
  const double fs = 48000.0;
  SynthChorus c = MakeChorus(fs);
  // Width x width scale = 1 makes the left output line A and the right line B.
  c.SetParam(2, 0.5 / v.widthScale);

  const int length = 2000;
  std::vector<double> left(length), right(length);
  for (int n = 0; n < length; ++n)
  {
    double l = n == 0 ? 1.0 : 0.0;
    double r = l;
    c.Process(l, r);
    left[static_cast<std::size_t>(n)] = l;
    right[static_cast<std::size_t>(n)] = r;
  }

  auto centroid = [](const std::vector<double>& h)
  {
    double moment = 0.0;
    double area = 0.0;
    for (std::size_t n = 1; n < h.size(); ++n) // sample 0 carries the dry share only
    {
      moment += static_cast<double>(n) * h[n];
      area += h[n];
    }
    return moment / area;
  };
  auto groupDelay = [fs](double hz)
  {
    const double k = 1.0 - std::exp(-2.0 * std::numbers::pi * hz / fs);
    return (1.0 - k) / k;
  };
  const double pre = groupDelay(v.preHz);
  const double post = groupDelay(v.postHz);
  const double base = v.delaySeconds * fs;
  // The triangle starts at +1 and falls by 4 x rate / fs per sample.
  auto expected = [&](double sign)
  {
    double n = base;
    for (int i = 0; i < 50; ++i)
    {
      const double t = sign * (1.0 - 4.0 * v.lfoHz * n / fs);
      n = pre + base / (1.0 + v.depth * t);
    }
    return n + post;
  };
  EXPECT_NEAR(centroid(left), expected(1.0), 0.05);
  EXPECT_NEAR(centroid(right), expected(-1.0), 0.05);
}

INSTANTIATE_TEST_SUITE_P(Table, SynthChorusVoicing, ::testing::ValuesIn(kVoicings),
                         [](const ::testing::TestParamInfo<Voicing>& info) { return std::string(info.param.name); });

TEST(SynthChorus, Model60ModeIAt48kHzSpansTheDocumentedDelays)
{
  SynthChorus c;
  c.Prepare(48000.0);
  EXPECT_NEAR(c.LineDelaySamples(1.0), 297.93, 0.01);
  EXPECT_NEAR(c.LineDelaySamples(-1.0), 411.43, 0.01);
}

struct ChoiceCase
{
  unsigned index;
  double value;
  int model;
  int mode;
};

class SynthChorusChoice : public ::testing::TestWithParam<ChoiceCase>
{
};

TEST_P(SynthChorusChoice, EnumerationsRoundHalfAwayFromZero)
{
  const ChoiceCase& k = GetParam();
  SynthChorus c;
  c.SetParam(k.index, k.value);
  EXPECT_EQ(c.Model(), k.model);
  EXPECT_EQ(c.Mode(), k.mode);
}

INSTANTIATE_TEST_SUITE_P(Values, SynthChorusChoice,
                         ::testing::Values(ChoiceCase{0, 0.49, 0, 0}, ChoiceCase{0, 0.5, 1, 0},
                                           ChoiceCase{1, 0.24, 0, 0}, ChoiceCase{1, 0.25, 0, 1},
                                           ChoiceCase{1, 0.74, 0, 1}, ChoiceCase{1, 0.75, 0, 2}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Index", c.index, "Value", c.value);
                         });

} // namespace
