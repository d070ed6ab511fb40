// Preparing the engine again at the rate it already has allocates nothing:
// every buffer keeps its room, whichever effect each slot holds.

#include <gtest/gtest.h>

#include "FxTestSupport.h"
#include "core/ParamIndex.h"
#include "engine/fx/FxSlot.h"
#include "support/AllocationCounter.h"
#include "tests/support/CaseName.h"

namespace odl::test
{
namespace
{

class EffectPrepare : public ::testing::TestWithParam<double>
{
};

TEST_P(EffectPrepare, AtAnUnchangedRateNothingIsReallocated)
{
  const double rate = GetParam();
  auto fx = TestOndrelFx::Make(rate);
  for (int slot = 0; slot < 5; ++slot)
    fx->SetPlain(kFxSlotBase + 9 * slot, static_cast<double>(dsp::EffectType::Reverb) - slot * 2);
  std::vector<double> in(256, 0.25), l, r;
  fx->Render(in.data(), nullptr, 256, l, r);

  AllocationCounter counter;
  fx->FxChainForTesting().Prepare(rate);
  fx->PrepareLayers(rate);
  EXPECT_EQ(counter.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, EffectPrepare, ::testing::Values(44100.0, 48000.0, 96000.0, 192000.0),
                         odl::test::Prefixed("Rate"));

} // namespace
} // namespace odl::test
