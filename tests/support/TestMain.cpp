// The main function of every test program: its tests run in folders of their
// own (tests/support/PrivateUserFolders.h), never in the user's, and under
// ctest a run that skipped says so by its exit code
// (tests/support/SkippedExitCode.h).

#include <gtest/gtest.h>

#include "tests/support/PrivateUserFolders.h"
#include "tests/support/SkippedExitCode.h"

int main(int argc, char** argv)
{
  const odl::test::PrivateUserFolders folders;
  ::testing::InitGoogleTest(&argc, argv);
  return odl::test::SkippedExitCode(RUN_ALL_TESTS());
}
