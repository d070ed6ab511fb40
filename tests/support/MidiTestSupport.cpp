#include "support/MidiTestSupport.h"

#include <cstdlib>
#include <unistd.h>

#include <gtest/gtest.h>

namespace odl::test
{

namespace
{
// The system of the innermost UseMidiSystem (null: the empty default).
std::shared_ptr<FakeMidiSystem>& CurrentSystem()
{
  static std::shared_ptr<FakeMidiSystem> current;
  return current;
}
} // namespace

UseMidiSystem::UseMidiSystem(std::shared_ptr<FakeMidiSystem> system)
    : mPrevious(CurrentSystem())
{
  Install(system);
}

UseMidiSystem::~UseMidiSystem()
{
  Install(mPrevious);
}

void UseMidiSystem::Install(const std::shared_ptr<FakeMidiSystem>& system)
{
  CurrentSystem() = system;
  if (!system)
  {
    InstallEmptyDefault();
    return;
  }
  Ondrel::SetMidiBackendFactory([system] { return std::make_unique<FakeMidiBackend>(system); });
}

void UseMidiSystem::InstallEmptyDefault()
{
  // A new empty system for every instance: nothing one instance opens is
  // seen by the next.
  Ondrel::SetMidiBackendFactory([] { return std::make_unique<FakeMidiBackend>(std::make_shared<FakeMidiSystem>()); });
}

namespace
{
std::optional<std::string> Env(const char* name)
{
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

void Restore(const char* name, const std::optional<std::string>& value)
{
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}
} // namespace

ScopedUserFolders::ScopedUserFolders()
    : mOldHome(Env("HOME"))
    , mOldConfig(Env("XDG_CONFIG_HOME"))
{
  namespace fs = std::filesystem;
  mRoot = fs::temp_directory_path() / ("odl-midi-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(mRoot);
  fs::create_directories(mRoot / "home");
  setenv("HOME", (mRoot / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (mRoot / "config").c_str(), 1);
}

ScopedUserFolders::~ScopedUserFolders()
{
  Restore("HOME", mOldHome);
  Restore("XDG_CONFIG_HOME", mOldConfig);
  std::error_code ec;
  std::filesystem::remove_all(mRoot, ec);
}

namespace
{
// Before any test runs: no instance of this program reaches the machine's sequencer.
const bool kInstalled = (UseMidiSystem::InstallEmptyDefault(), true);
} // namespace

} // namespace odl::test
