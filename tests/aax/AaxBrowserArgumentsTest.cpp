// The web view's browser arguments in the AAX builds.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "aax/AaxBrowserArguments.h"

namespace odl::aax::test
{
namespace
{

// One environment value before preparation and the value expected after it.
struct ArgumentsCase
{
  const char* name;
  std::optional<std::string> before; // nothing: not set
  std::string after;
};

// Saves the process-wide variable before each case and restores or unsets it afterwards, so no
// case leaks its setting into later tests.
class AaxBrowserArguments : public ::testing::TestWithParam<ArgumentsCase>
{
protected:
  void SetUp() override
  {
    const char* v = std::getenv(kBrowserArgumentsVariable);
    if (v)
      mSaved = v;
  }
  void TearDown() override
  {
    if (mSaved)
      setenv(kBrowserArgumentsVariable, mSaved->c_str(), 1);
    else
      unsetenv(kBrowserArgumentsVariable);
  }
  std::optional<std::string> mSaved;
};

TEST_P(AaxBrowserArguments, TheVariableEndsUpNamingADeviceScaleFactor)
{
  const ArgumentsCase& c = GetParam();
  if (c.before)
    setenv(kBrowserArgumentsVariable, c.before->c_str(), 1);
  else
    unsetenv(kBrowserArgumentsVariable);
  const bool changed = PrepareBrowserArguments();
  const char* now = std::getenv(kBrowserArgumentsVariable);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(std::string(now), c.after);
  // Changed means the value had to be set or rewritten: unset or empty counts as changed, while an
  // existing factor of 2 or 1.5 is kept and reports false.
  EXPECT_EQ(changed, !c.before || *c.before != c.after);
  // A second preparation leaves it as it is.
  EXPECT_FALSE(PrepareBrowserArguments());
  EXPECT_EQ(std::string(std::getenv(kBrowserArgumentsVariable)), c.after);
}

// The cases check that a factor of 1 is appended after any other arguments with one space, that an
// empty value gets no leading space, and that a factor already named stays wherever it stands.
INSTANTIATE_TEST_SUITE_P(
    Values, AaxBrowserArguments,
    ::testing::Values(
        ArgumentsCase{"Unset", std::nullopt, "--force-device-scale-factor=1"},
        ArgumentsCase{"Empty", std::string(""), "--force-device-scale-factor=1"},
        ArgumentsCase{"OtherArgument", std::string("--disable-gpu"), "--disable-gpu --force-device-scale-factor=1"},
        ArgumentsCase{"TwoOtherArguments", std::string("--a --b=2"), "--a --b=2 --force-device-scale-factor=1"},
        ArgumentsCase{"AnotherFactor", std::string("--force-device-scale-factor=2"), "--force-device-scale-factor=2"},
        ArgumentsCase{"FactorAmongOthers", std::string("--x --force-device-scale-factor=1.5 --y"),
                      "--x --force-device-scale-factor=1.5 --y"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace odl::aax::test
