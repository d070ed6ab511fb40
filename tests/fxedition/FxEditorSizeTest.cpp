// The effect edition's one editor size, at each display scale.

#include <gtest/gtest.h>

#include "fxedition/FxEditorSize.h"
#include "tests/support/CaseName.h"

namespace odl::test
{
namespace
{

struct ScaleCase
{
  float scale;
  int width, height;
};

class FxEditorSizeAtScale : public ::testing::TestWithParam<ScaleCase>
{
};

// Constrain's sense is the reverse of the plugin's ConstrainEditorSize: true means the size was
// already the accepted one, false means it was rewritten.
TEST_P(FxEditorSizeAtScale, AcceptsOnlyTheScaledSize)
{
  const ScaleCase& c = GetParam();
  // The accepted size is the logical 900 x 200 times the scale, so 1.1 gives 990 x 220.
  EXPECT_EQ(FxEditorSize::Accepted(c.scale), (FxEditorSize::Size{c.width, c.height}));
  int w = c.width, h = c.height;
  EXPECT_TRUE(FxEditorSize::Constrain(c.scale, w, h));
  for (auto [rw, rh] :
       {std::pair{900, 200}, std::pair{1200, 900}, std::pair{c.width + 1, c.height}, std::pair{c.width, c.height - 1}})
  {
    // At scale 1 the first pair equals the accepted size and is skipped, since it would not be
    // rewritten.
    if (rw == c.width && rh == c.height)
      continue;
    w = rw;
    h = rh;
    // Any other size, even one pixel off, is replaced by the accepted one.
    EXPECT_FALSE(FxEditorSize::Constrain(c.scale, w, h)) << rw << "x" << rh;
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, FxEditorSizeAtScale,
                         ::testing::Values(ScaleCase{1.f, 900, 200}, ScaleCase{1.25f, 1125, 250},
                                           ScaleCase{1.5f, 1350, 300}, ScaleCase{1.75f, 1575, 350},
                                           ScaleCase{2.f, 1800, 400}, ScaleCase{1.1f, 990, 220}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Scale", c.scale);
                         });

} // namespace
} // namespace odl::test
