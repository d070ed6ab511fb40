/*
 * Resolves the per-user settings, local data and documents folders from XDG variables, the home
 * folder and user-dirs.dirs, falling back to the working directory. An environment variable counts
 * only when it is set, non-empty and starts with '/'. HomeFolder, ConfigHome and WorkingFolder are
 * the shared steps that the public functions chain together. Only UserDocumentsFolder writes to
 * disk, by creating its folder.
 */
#include "core/UserFolders.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace odl
{

namespace
{
const char* kProductFolder = "Ondrel";

// Rejects an unset, empty or relative value, so XDG_CONFIG_HOME=config is treated as unset.
bool IsAbsoluteEnv(const char* name, fs::path& out)
{
  const char* v = std::getenv(name);
  if (!v || !*v || v[0] != '/')
    return false;
  out = v;
  return true;
}

// The user's home: $HOME, else the password database. False when neither.
bool HomeFolder(fs::path& out)
{
  if (IsAbsoluteEnv("HOME", out))
    return true;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
  {
    out = pw->pw_dir;
    return true;
  }
  return false;
}

// When current_path fails, the relative path "." is returned instead.
fs::path WorkingFolder()
{
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return ec ? fs::path(".") : cwd;
}

// found tells a real result from the empty path returned when neither XDG_CONFIG_HOME nor a home
// folder exists.
fs::path ConfigHome(bool& found)
{
  fs::path p;
  found = true;
  if (IsAbsoluteEnv("XDG_CONFIG_HOME", p))
    return p;
  if (HomeFolder(p))
    return p / ".config";
  found = false;
  return {};
}

// Reads XDG_DOCUMENTS_DIR from user-dirs.dirs: a quoted "$HOME/..." or
// absolute path. Anything else is ignored.
bool XdgDocumentsDir(const fs::path& home, fs::path& out)
{
  bool found = false;
  // The file is looked up under the config home, not under home; the home argument only expands
  // $HOME.
  const fs::path configHome = ConfigHome(found);
  if (!found)
    return false;
  std::ifstream in(configHome / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line))
  {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    size_t start = line.find_first_not_of(" \t");
    // Leading spaces and tabs are skipped, and lines for other keys are passed over.
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0)
      continue;
    std::string value = line.substr(start + key.size());
    // Quotes are stripped only when both ends have one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // "$HOME/Docs" loses $HOME and its slashes and becomes home / "Docs".
    if (value.rfind("$HOME", 0) == 0)
    {
      std::string rest = value.substr(5);
      while (!rest.empty() && rest.front() == '/')
        rest.erase(rest.begin());
      if (rest.empty())
        return false; // the home folder itself is no documents folder
      out = home / rest;
      return true;
    }
    // A value in neither form leaves the loop reading the next line.
    if (!value.empty() && value.front() == '/')
    {
      out = value;
      return true;
    }
  }
  return false;
}
} // namespace

fs::path UserDataFolder()
{
  bool found = false;
  const fs::path config = ConfigHome(found);
  return found ? config / kProductFolder : WorkingFolder();
}

fs::path LocalDataFolder()
{
  fs::path p;
  if (IsAbsoluteEnv("XDG_DATA_HOME", p))
    return p / kProductFolder;
  if (HomeFolder(p))
    return p / ".local" / "share" / kProductFolder;
  return WorkingFolder();
}

fs::path DocumentsFolder()
{
  fs::path home;
  if (!HomeFolder(home))
    return WorkingFolder();
  fs::path docs;
  if (XdgDocumentsDir(home, docs))
    return docs;
  return home / "Documents";
}

fs::path UserDocumentsFolder()
{
  const fs::path p = DocumentsFolder() / kProductFolder;
  std::error_code ec;
  // The error code keeps create_directories from throwing; the path is returned whether or not it
  // now exists.
  fs::create_directories(p, ec);
  return p;
}

} // namespace odl
