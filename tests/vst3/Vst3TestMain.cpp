// The test host's main: the module's log goes to a folder of our own, and the
// module is unloaded (ModuleExit, dlclose) after the last test, as a host
// does when it quits.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Vst3TestHost.h"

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
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  char folder[] = "/tmp/ondrel-vst3-test-XXXXXX";
  if (!listing && mkdtemp(folder))
  {
    gLogFolder = folder;
    setenv("TEMP", folder, 1);
    setenv("TMP", folder, 1);
    setenv("TMPDIR", folder, 1);
  }
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);
  const int result = RUN_ALL_TESTS();
  if (!gLogFolder.empty())
  {
    std::error_code ignored;
    std::filesystem::remove_all(gLogFolder, ignored);
  }
  return result;
}
