/*
 * Reads and writes the standalone program's two MIDI port names as a JSON object with string
 * members "in" and "out". Load clears both names and the error before any check, so a failed or
 * partial load never leaves old names behind.
 */
#include "standalone/StandaloneMidiPortsFile.h"

#include <nlohmann/json.hpp>

#include "core/FileAccess.h"
#include "core/UserFolders.h"

namespace odl::app
{

std::filesystem::path StandaloneMidiPortsFile::DefaultPath()
{
  return UserDataFolder() / "standalone-midi.json";
}

bool StandaloneMidiPortsFile::Load(const std::filesystem::path& path, std::string& error)
{
  in.clear();
  out.clear();
  error.clear();
  std::error_code ec;
  // A missing path, or one whose existence cannot be checked, returns false with error still
  // empty, which tells it apart from a broken file.
  if (!std::filesystem::exists(path, ec))
    return false;
  nlohmann::json j;
  if (!ReadJsonFile(path, j, error))
    return false;
  if (!j.is_object())
  {
    error = "not a JSON object";
    return false;
  }
  // An absent or non-string member is skipped and the load still succeeds: {"in": 5} gives in = ""
  // and true.
  if (j.contains("in") && j["in"].is_string())
    in = j["in"].get<std::string>();
  if (j.contains("out") && j["out"].is_string())
    out = j["out"].get<std::string>();
  return true;
}

bool StandaloneMidiPortsFile::Save(const std::filesystem::path& path, std::string& error) const
{
  // Both members are always written, empty ones as "", so Load reads them back unchanged.
  return WriteJsonToFile(path, nlohmann::json{{"in", in}, {"out", out}}, error);
}

} // namespace odl::app
