#pragma once
// What becomes of a bulk dump received from the MKS-80 once the page has
// chosen a format: a MIDI file written through a save dialog, or the frames
// handed to the page (which turns them into patch documents) with the folder
// picked for them. UI thread; the dialogs are modal. Each returns the reply
// for the page.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace odl
{

// A completed capture: the concatenated 255-byte DAT messages and their count.
struct ReceivedDump
{
  std::vector<uint8_t> bytes;
  int32_t datCount = 0;
};

// The save dialog for dump files (proposed name without extension); true
// with the chosen path when the user confirmed.
using DumpSaveDialog = std::function<bool(const std::string& proposedName, std::filesystem::path& chosen)>;
// The folder dialog with its title; true with the chosen folder.
using DumpFolderDialog = std::function<bool(const std::string& title, std::filesystem::path& chosen)>;

// ".mid" and ".midi" (any case) stay; any other extension is replaced by
// ".mid", and a name without one gets ".mid".
std::filesystem::path DumpMidiFilePath(const std::filesystem::path& chosen);

// Replies under the operation "mksBulkDumpFormatChoice": "ok" with
// "filePath" and "datMessages", "cancelled", or "error" with the reason.
nlohmann::json DispatchMks80DumpAsMidiFile(const std::vector<uint8_t>& bytes, int32_t datCount,
                                           const DumpSaveDialog& saveDialog);
// Replies under the operation "importMksDump": "ok" with the Base64 "data",
// "patchFolderPath", "sourceName" and "datMessages", or "cancelled".
nlohmann::json ImportReceivedMks80Dump(const std::vector<uint8_t>& bytes, int32_t datCount,
                                       const DumpFolderDialog& folderDialog);

} // namespace odl
