// The test host's main: the tests run in folders of their own
// (tests/support/PrivateUserFolders.h; the module's log goes to the private
// temporary folder), and the module is unloaded (ModuleExit, dlclose) after
// the last test, as a host does when it quits.

#include <gtest/gtest.h>

#include <string>

#include "Vst3TestHost.h"
#include "tests/support/PrivateUserFolders.h"
#include "tests/support/SkippedExitCode.h"

namespace
{
class ModuleEnvironment : public ::testing::Environment
{
public:
  void TearDown() override { odltest::LoadedModule::UnloadAll(); }
};
} // namespace

std::string gLogFolder;

int main(int argc, char** argv)
{
  const odl::test::PrivateUserFolders folders;
  gLogFolder = folders.Temporary().string();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);
  return odl::test::SkippedExitCode(RUN_ALL_TESTS());
}
