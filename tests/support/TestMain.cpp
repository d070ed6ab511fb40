// The main function of every test program: its tests run in folders of their
// own (tests/support/PrivateUserFolders.h), never in the user's.

#include <gtest/gtest.h>

#include "tests/support/PrivateUserFolders.h"

int main(int argc, char** argv)
{
  const odl::test::PrivateUserFolders folders;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
