// The editor's size rules in the AAX builds.

#include <gtest/gtest.h>

#include "aax/AaxEditorSize.h"
#include "tests/support/CaseName.h"

namespace odl::aax::test
{
namespace
{

struct DpiCase
{
  int dpi;
  int width, height;
  int wantWidth, wantHeight;
};

class AaxWebViewBounds : public ::testing::TestWithParam<DpiCase>
{
};

TEST_P(AaxWebViewBounds, ArePhysicalPixelsOverTheParentsScale)
{
  const DpiCase& c = GetParam();
  EXPECT_EQ(AaxEditorSize::WebViewBounds(c.width, c.height, c.dpi), (AaxEditorSize::Size{c.wantWidth, c.wantHeight}));
}

INSTANTIATE_TEST_SUITE_P(Scales, AaxWebViewBounds,
                         ::testing::Values(DpiCase{144, 1770, 1140, 1180, 760}, DpiCase{96, 1180, 760, 1180, 760},
                                           DpiCase{120, 1475, 950, 1180, 760}, DpiCase{192, 1820, 1300, 910, 650},
                                           DpiCase{0, 1180, 760, 1180, 760}, DpiCase{-1, 1000, 700, 1000, 700}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Dpi", c.dpi, "Size", c.width, c.height);
                         });

struct ConstrainCase
{
  Edition edition;
  bool expanded;
  int width, height;
  int wantWidth, wantHeight;
};

class AaxConstrain : public ::testing::TestWithParam<ConstrainCase>
{
};

TEST_P(AaxConstrain, KeepsTheSizeWithinTheEditionsLimitsWhateverTheScale)
{
  const ConstrainCase& c = GetParam();
  int w = c.width, h = c.height;
  const bool unchanged = AaxEditorSize::Constrain(c.edition, c.expanded, w, h);
  EXPECT_EQ(w, c.wantWidth);
  EXPECT_EQ(h, c.wantHeight);
  EXPECT_EQ(unchanged, c.width == c.wantWidth && c.height == c.wantHeight);
  EXPECT_EQ(AaxEditorSize::ResizeTarget(c.edition, c.expanded, c.width, c.height),
            (AaxEditorSize::Size{c.wantWidth, c.wantHeight}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, AaxConstrain,
                         ::testing::Values(ConstrainCase{Edition::Instrument, false, 800, 600, 910, 650},
                                           ConstrainCase{Edition::Instrument, true, 800, 600, 910, 1000},
                                           ConstrainCase{Edition::Instrument, false, 1770, 1140, 1770, 1140},
                                           ConstrainCase{Edition::Instrument, false, 200000, 300000, 100000, 100000},
                                           ConstrainCase{Edition::Effect, false, 1200, 900, 900, 200},
                                           ConstrainCase{Edition::Effect, true, 1125, 250, 900, 200},
                                           ConstrainCase{Edition::Effect, false, 900, 200, 900, 200}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName(c.edition == Edition::Instrument ? "Instrument" : "Effect",
                                                      c.expanded ? "Expanded" : "Collapsed", "Size", c.width, c.height);
                         });

} // namespace
} // namespace odl::aax::test
