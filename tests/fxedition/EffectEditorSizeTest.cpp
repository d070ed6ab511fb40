// The effect edition's one editor size, at each display scale of the parent
// window: the editor accepts only 900 x 200 logical pixels at that scale.

#include <gtest/gtest.h>

#include <utility>

#include "FxTestSupport.h"
#include "editor/EditorWindowSize.h"
#include "tests/support/CaseName.h"

namespace odl::test
{
namespace
{

void* const kParent = reinterpret_cast<void*>(0x5c00002);

struct ScaleCase
{
  float scale;
  bool parent; // without a parent window no scale applies
  int width, height;
};

class EffectEditorSizeAtScale : public ::testing::TestWithParam<ScaleCase>
{
};

TEST_P(EffectEditorSizeAtScale, AcceptsOnlyTheScaledSize)
{
  const ScaleCase& c = GetParam();
  auto fx = TestOndrelFx::Make();
  fx->SetEditorScale(c.scale);
  if (c.parent)
    fx->GetWindowSize().BeginOpen(kParent);
  int w = c.width, h = c.height;
  // The platform's sense: true when the size was changed.
  EXPECT_FALSE(fx->ConstrainEditorSize(w, h));
  for (auto [rw, rh] :
       {std::pair{900, 200}, std::pair{1200, 900}, std::pair{c.width + 1, c.height}, std::pair{c.width, c.height - 1}})
  {
    if (rw == c.width && rh == c.height)
      continue;
    w = rw;
    h = rh;
    EXPECT_TRUE(fx->ConstrainEditorSize(w, h)) << rw << "x" << rh;
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, EffectEditorSizeAtScale,
                         ::testing::Values(ScaleCase{1.f, true, 900, 200}, ScaleCase{1.25f, true, 1125, 250},
                                           ScaleCase{1.5f, true, 1350, 300}, ScaleCase{1.75f, true, 1575, 350},
                                           ScaleCase{2.f, true, 1800, 400}, ScaleCase{1.1f, true, 990, 220},
                                           ScaleCase{1.5f, false, 900, 200}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Scale", c.scale, c.parent ? "Parent" : "NoParent");
                         });

} // namespace
} // namespace odl::test
