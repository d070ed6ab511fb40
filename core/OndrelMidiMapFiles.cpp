// Ondrel: MIDI map files (".odm"): saving and loading the controller map
// through the map-file dialog, the default map for new instances of the
// instrument. UI thread; the dialogs are modal.

#include <system_error>

#include "core/FileAccess.h"
#include "core/FileDialogs.h"
#include "core/Logger.h"
#include "core/Ondrel.h"
#include "core/OperationReply.h"
#include "core/UserFolders.h"
#include "hwlink/MidiMapDocument.h"

namespace odl
{

namespace fs = std::filesystem;
using hwlink::MidiMapDocument;

namespace
{
// File name of the default map; DefaultMidiMapPath puts it in the user data folder.
constexpr const char* kDefaultMapName = "default-midi-map.odm";
// Sent to the page when a file reads as JSON but IsMap rejects it.
constexpr const char* kNotAMap = "Not a Ondrel MIDI map file (.odm)";
} // namespace

// Every reply under kMsgTagMidiLearnActionResult is built here; "message" is added only when
// non-empty, so cancel and ok replies carry none.
nlohmann::json Ondrel::MakeMidiMapReply(const std::string& op, const std::string& status, const std::string& message)
{
  nlohmann::json reply = {{"op", op}, {"status", status}};
  if (!message.empty())
    reply["message"] = message;
  return reply;
}

fs::path Ondrel::DefaultMidiMapPath()
{
  return UserDataFolder() / kDefaultMapName;
}

bool Ondrel::SaveMidiMap(const fs::path& path, std::string& error) const
{
  // The document is built from the live controller cache (CcOfParam gives -1 for an unmapped
  // parameter), each synth parameter's name and the plug-in version string.
  const nlohmann::json document =
      MidiMapDocument::Build([this](int32_t i) { return static_cast<int32_t>(CcOfParam(i)); },
                             [this](int32_t i) { return std::string(GetParam(i)->GetName()); }, GetPluginVersionStr());
  std::string writeError;
  // The writer gets the same kMaxFileBytes limit that ReadMidiMapFile checks before reading.
  if (WriteJsonToFile(path, document, writeError, static_cast<size_t>(MidiMapDocument::kMaxFileBytes)))
    return true;
  // An empty error from the writer becomes a generic text, so the page never shows a blank
  // message.
  error = writeError.empty() ? std::string("Failed to write file") : writeError;
  return false;
}

bool Ondrel::ReadMidiMapFile(const fs::path& path, nlohmann::json& document, std::string& error) const
{
  // A map is small; a large file is refused before anything is read.
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  // If file_size fails, ec is set and the size check is skipped; ReadJsonFile then reports the
  // problem itself.
  if (!ec && size > MidiMapDocument::kMaxFileBytes)
  {
    error = "MIDI map file too large: " + PathToUtf8(path);
    return false;
  }
  std::string readError;
  if (ReadJsonFile(path, document, readError))
    return true;
  error = readError.empty() ? std::string("Failed to read file") : readError;
  return false;
}

void Ondrel::SaveMidiMapFileAs()
{
  fs::path chosen;
  // true asks for a save dialog; a false return is reported to the page as "cancel".
  if (!GetFileDialogs().RunFileDialog(kDialogMidiMap, true, UserDocumentsFolder(), "MidiMap", chosen))
  {
    SendJsonToUI(*this, kMsgTagMidiLearnActionResult, MakeMidiMapReply("save", "cancel", std::string()));
    return;
  }
  // Only a path with no extension at all gets ".odm"; "map.txt" is written as chosen.
  if (!chosen.has_extension())
    chosen += ".odm";
  std::string error;
  if (!SaveMidiMap(chosen, error))
  {
    SendJsonToUI(*this, kMsgTagMidiLearnActionResult, MakeMidiMapReply("save", "error", error));
    return;
  }
  nlohmann::json reply = MakeMidiMapReply("save", "ok", std::string());
  reply["filePath"] = PathToUtf8(chosen);
  SendJsonToUI(*this, kMsgTagMidiLearnActionResult, reply);
}

void Ondrel::LoadMidiMapFile()
{
  fs::path chosen;
  if (!GetFileDialogs().RunFileDialog(kDialogMidiMap, false, UserDocumentsFolder(), std::string(), chosen))
  {
    SendJsonToUI(*this, kMsgTagMidiLearnActionResult, MakeMidiMapReply("load", "cancel", std::string()));
    return;
  }
  nlohmann::json document;
  std::string error;
  if (!ReadMidiMapFile(chosen, document, error))
  {
    SendJsonToUI(*this, kMsgTagMidiLearnActionResult, MakeMidiMapReply("load", "error", error));
    return;
  }
  if (!MidiMapDocument::IsMap(document))
  {
    SendJsonToUI(*this, kMsgTagMidiLearnActionResult, MakeMidiMapReply("load", "error", kNotAMap));
    return;
  }
  // The file replaces the whole map; a parameter listed twice takes the later pair.
  ClearMidiCcAssignments();
  for (const auto& [paramIdx, cc] : MidiMapDocument::ReadAssignments(document))
    AssignMidiCc(paramIdx, cc);
  // The page gets the new map state before the load result.
  SendMidiMapState();
  nlohmann::json reply = MakeMidiMapReply("load", "ok", std::string());
  reply["filePath"] = PathToUtf8(chosen);
  SendJsonToUI(*this, kMsgTagMidiLearnActionResult, reply);
}

void Ondrel::SaveDefaultMidiMap()
{
  const fs::path path = DefaultMidiMapPath();
  std::string error;
  if (!SaveMidiMap(path, error))
  {
    SendJsonToUI(*this, kMsgTagMidiLearnActionResult, MakeMidiMapReply("setDefault", "error", error));
    return;
  }
  const std::string utf8 = PathToUtf8(path);
  ODL_LOG("MidiMap: saved default map to %s", utf8.c_str());
  nlohmann::json reply = MakeMidiMapReply("setDefault", "ok", std::string());
  reply["filePath"] = utf8;
  SendJsonToUI(*this, kMsgTagMidiLearnActionResult, reply);
}

void Ondrel::LoadDefaultMidiMap()
{
  const fs::path path = DefaultMidiMapPath();
  std::error_code ec;
  // A missing file or a failure to probe it leaves the map as constructed, with nothing logged.
  if (!fs::exists(path, ec) || ec)
    return;
  const std::string utf8 = PathToUtf8(path);
  nlohmann::json document;
  std::string error;
  if (!ReadMidiMapFile(path, document, error))
  {
    ODL_LOG("MidiMap: default map load failed (%s)", error.c_str());
    return;
  }
  if (!MidiMapDocument::IsMap(document))
  {
    ODL_LOG("MidiMap: %s is not a MIDI map file, ignoring", utf8.c_str());
    return;
  }
  // Stored directly: no host is listening yet, and the constructor's next
  // cache rebuild brings the controller cache in step.
  int count = 0;
  for (const auto& [paramIdx, cc] : MidiMapDocument::ReadAssignments(document))
  {
    // Set takes the plain controller number, where AssignMidiCc passes the normalized value (cc +
    // 1) / 128.
    GetParam(kCcMapBase + paramIdx)->Set(cc);
    ++count;
  }
  ODL_LOG("MidiMap: applied default map (%d assignments) from %s", count, utf8.c_str());
}

} // namespace odl
