#pragma once
// StandaloneMidiPortsFile: "standalone-midi.json" in the user data folder, the
// MKS-80 connection's port names of the standalone program ({"in": ..., "out":
// ...}, empty text = no port). Both editions share it. A member that is not a
// string counts as empty.

#include <filesystem>
#include <string>

namespace odl::app
{

struct StandaloneMidiPortsFile
{
  std::string in;
  std::string out;

  // False when the file is missing (`error` empty), unreadable or not an
  // object (`error` says why); the names are then empty.
  bool Load(const std::filesystem::path& path, std::string& error);
  bool Save(const std::filesystem::path& path, std::string& error) const;

  static std::filesystem::path DefaultPath();
};

} // namespace odl::app
