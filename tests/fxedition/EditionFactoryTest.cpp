// The one maker of the editions' plug-in objects, as the VST3 and AAX
// factories call it: each edition gets its own class and configuration.

#include <gtest/gtest.h>

#include "core/OndrelConfig.h"
#include "fxedition/EditionFactory.h"
#include "platform/IPlugTimer.h"
#include "support/CaseName.h"
#include "support/ScopedTimerFactory.h"

namespace odl::test
{
namespace
{

struct EditionCase
{
  const char* name;
  Edition edition;
  bool effectClass; // made as an OndrelFx (its own block and note dispatch)
  int inputs;
};

class EditionFactoryMakes : public ::testing::TestWithParam<EditionCase>
{
};

TEST_P(EditionFactoryMakes, TheEditionsClassWithItsConfiguration)
{
  const EditionCase& c = GetParam();
  ScopedTimerFactory timers([](iplug::Timer::Callback cb, int ms)
                            { return iplug::Timer::CreateManual(std::move(cb), ms); });
  std::unique_ptr<OndrelBase> plug = EditionFactory::Make(c.edition, iplug::InstanceInfo{});
  ASSERT_NE(plug, nullptr);
  const auto* ondrel = dynamic_cast<const Ondrel*>(plug.get());
  ASSERT_NE(ondrel, nullptr);
  EXPECT_EQ(ondrel->GetEdition(), c.edition);
  EXPECT_EQ(dynamic_cast<const OndrelFx*>(plug.get()) != nullptr, c.effectClass);
  EXPECT_EQ(plug->NInChannels(), c.inputs);
}

INSTANTIATE_TEST_SUITE_P(Editions, EditionFactoryMakes,
                         ::testing::Values(EditionCase{"Instrument", Edition::Instrument, false, 0},
                                           EditionCase{"Effect", Edition::Effect, true, 2}),
                         [](const auto& info) { return odl::test::CaseName(info.param.name); });

} // namespace
} // namespace odl::test
