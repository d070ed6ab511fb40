#pragma once
// What a test program's main returns: RUN_ALL_TESTS()'s result, or, when
// ctest runs the program (it sets ODL_SKIPPED_EXIT_CODE:
// tests/DiscoverTests.cmake) and nothing failed but a test skipped, that
// code, which ctest counts as a skip. Whatever fails the program after main
// has returned (a sanitizer's report in a static destructor, an exit
// handler's exit(1)) ends it with another code, and the test fails. Run by
// hand, a program whose tests skipped returns 0.

#include <gtest/gtest.h>

#include <cstdlib>

namespace odl::test
{

inline int SkippedExitCode(int runResult)
{
  const char* code = std::getenv("ODL_SKIPPED_EXIT_CODE");
  if (runResult != 0 || code == nullptr || ::testing::UnitTest::GetInstance()->skipped_test_count() == 0)
    return runResult;
  return std::atoi(code);
}

} // namespace odl::test
