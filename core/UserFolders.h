#pragma once
// The per-user folders of the program. They never fail: each falls back to
// the environment and finally to the working directory.
//   settings:   $XDG_CONFIG_HOME/Ondrel (when absolute), else ~/.config/Ondrel
//   local data: $XDG_DATA_HOME/Ondrel (when absolute), else ~/.local/share/Ondrel
//   documents:  XDG_DOCUMENTS_DIR from user-dirs.dirs, else ~/Documents
// "~" is $HOME, else the password database's home; without either, the
// working directory itself stands in (no product folder appended).

#include <filesystem>

namespace odl
{

std::filesystem::path UserDataFolder();
std::filesystem::path LocalDataFolder();
std::filesystem::path DocumentsFolder();
// DocumentsFolder / "Ondrel", created (with its ancestors) on every call;
// a failure to create is ignored.
std::filesystem::path UserDocumentsFolder();

} // namespace odl
