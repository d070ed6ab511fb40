// What a C library's callback throws stays in the callback: the callback's
// answer for failure is returned, and a bounded number of reports say what
// was caught.

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/CallbackGuard.h"

using iplug::CallbackGuard;

namespace
{
std::vector<std::string>& Reports()
{
  static std::vector<std::string> lines;
  return lines;
}

class CallbackGuardTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Reports().clear();
    CallbackGuard::SetReporter([](const char* line) { Reports().emplace_back(line); });
  }
  void TearDown() override { CallbackGuard::SetReporter(nullptr); }
};

TEST_F(CallbackGuardTest, AnswersForFailureAndReportsABoundedNumber)
{
  EXPECT_EQ(CallbackGuard::Call("tick", 7, [] { return 3; }), 3);
  EXPECT_EQ(CallbackGuard::Call("tick", 7, []() -> int { throw std::bad_alloc(); }), 7);
  EXPECT_EQ(CallbackGuard::Call("tick", 7, []() -> int { throw 42; }), 7);
  bool ran = false;
  CallbackGuard::Run("message", [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_NO_THROW(CallbackGuard::Run("message", [] { throw std::runtime_error("page message"); }));
  ASSERT_EQ(Reports().size(), 3u);
  EXPECT_EQ(Reports()[0], "tick: caught std::bad_alloc");
  EXPECT_EQ(Reports()[1], "tick: caught unknown exception");
  EXPECT_EQ(Reports()[2], "message: caught page message");

  // A failure that repeats with every tick cannot flood the log.
  const int before = CallbackGuard::Failures();
  for (int i = 0; i < 3 * CallbackGuard::kMaxReportedFailures; ++i)
    CallbackGuard::Run("tick", [] { throw std::runtime_error("every tick"); });
  EXPECT_EQ(CallbackGuard::Failures() - before, 3 * CallbackGuard::kMaxReportedFailures);
  EXPECT_EQ(Reports().size(), static_cast<size_t>(CallbackGuard::kMaxReportedFailures));
  EXPECT_NE(Reports().back().find("(further failures are not reported)"), std::string::npos);
}
} // namespace
