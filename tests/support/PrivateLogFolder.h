#pragma once
// A private folder for one test, with the log written into its "tmp"
// subfolder (TEMP points there, the logger starts afresh). The folder is
// removed and TEMP restored when the object goes.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <unistd.h>

#include "core/Logger.h"

namespace odl::test
{

class PrivateLogFolder
{
public:
  explicit PrivateLogFolder(const std::string& prefix)
      : mDir(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid())))
  {
    std::filesystem::remove_all(mDir);
    std::filesystem::create_directories(mDir / "tmp");
    if (const char* old = std::getenv("TEMP"))
      mOldTemp = old;
    ::setenv("TEMP", (mDir / "tmp").c_str(), 1);
    Logger::Instance().ResetForTesting();
  }
  ~PrivateLogFolder()
  {
    Logger::Instance().ResetForTesting();
    if (mOldTemp)
      ::setenv("TEMP", mOldTemp->c_str(), 1);
    else
      ::unsetenv("TEMP");
    std::error_code ec;
    std::filesystem::remove_all(mDir, ec);
  }
  PrivateLogFolder(const PrivateLogFolder&) = delete;
  PrivateLogFolder& operator=(const PrivateLogFolder&) = delete;

  const std::filesystem::path& Dir() const { return mDir; }

private:
  std::filesystem::path mDir;
  std::optional<std::string> mOldTemp;
};

} // namespace odl::test
