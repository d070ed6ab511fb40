// The editor's size rules in the AAX builds.

#include <gtest/gtest.h>

#include "aax/AaxEditorSize.h"
#include "tests/support/CaseName.h"

namespace odl::aax::test
{
namespace
{

// One row of the scale table: the parent's DPI, the physical size passed in, and the web-view size
// the case expects back.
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

// The rows expect the size divided by dpi/96. At 144 dpi, 1770x1140 becomes 1180x760. At 192 dpi,
// 1820x1300 becomes 910x650. A DPI of 0 or -1 leaves the size as given.
INSTANTIATE_TEST_SUITE_P(Scales, AaxWebViewBounds,
                         ::testing::Values(DpiCase{144, 1770, 1140, 1180, 760}, DpiCase{96, 1180, 760, 1180, 760},
                                           DpiCase{120, 1475, 950, 1180, 760}, DpiCase{192, 1820, 1300, 910, 650},
                                           DpiCase{0, 1180, 760, 1180, 760}, DpiCase{-1, 1000, 700, 1000, 700}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           // Builds the case name from the DPI and the given size, so a failing
                           // row can be told apart from the others.
                           return odl::test::CaseName("Dpi", c.dpi, "Size", c.width, c.height);
                         });

} // namespace
} // namespace odl::aax::test
