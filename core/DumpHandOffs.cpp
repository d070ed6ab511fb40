/*
 * Hands off a bulk dump received from the MKS-80, and each path ends in a JSON reply built by
 * MakeOperationReply. DispatchMks80DumpAsMidiFile asks the save dialog for a path and forces a
 * MIDI extension on it. It then builds the file with hwlink::BuildDumpSmf and writes it, capped at
 * kMaxDumpFileBytes. ImportReceivedMks80Dump only asks for a folder and returns the bytes
 * Base64-encoded.
 */
#include "core/DumpHandOffs.h"

#include <algorithm>

#include "core/FileAccess.h"
#include "core/JsonAccess.h"
#include "core/Logger.h"
#include "core/OndrelConfig.h"
#include "core/OperationReply.h"
#include "hwlink/DumpMidiFile.h"

namespace odl
{

namespace fs = std::filesystem;

fs::path DumpMidiFilePath(const fs::path& chosen)
{
  std::string ext = chosen.extension().string();
  // Lowercases ASCII letters only, byte by byte, so ".MID" and ".Midi" match while other bytes
  // pass unchanged.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  if (ext == ".mid" || ext == ".midi")
    return chosen;
  fs::path out = chosen;
  // replace_extension also appends when there is none: "dump" and "dump.syx" both become
  // "dump.mid".
  out.replace_extension(".mid");
  return out;
}

nlohmann::json DispatchMks80DumpAsMidiFile(const std::vector<uint8_t>& bytes, int32_t datCount,
                                           const DumpSaveDialog& saveDialog)
{
  const char* op = "mksBulkDumpFormatChoice";
  if (bytes.empty() || datCount < 1)
    return MakeOperationReply(op, "error", "No dump data available");
  fs::path chosen;
  // An empty dialog function is reported as a cancel, not as an error.
  if (!saveDialog || !saveDialog(hwlink::DefaultDumpFileName(), chosen))
    return MakeOperationReply(op, "cancelled", "");
  const fs::path path = DumpMidiFilePath(chosen);
  const std::vector<uint8_t> file = hwlink::BuildDumpSmf(bytes, datCount);
  if (file.empty())
    return MakeOperationReply(op, "error", "Failed to build SMF");
  std::string error;
  if (!WriteBytesToFile(path, file.data(), file.size(), error, kMaxDumpFileBytes))
    return MakeOperationReply(op, "error", error);
  const std::string utf8 = PathToUtf8(path);
  nlohmann::json reply = MakeOperationReply(op, "ok", "");
  reply["filePath"] = utf8;
  reply["datMessages"] = datCount;
  ODL_LOG("DispatchMks80DumpAsMidiFile: wrote %zu bytes to %s", file.size(), utf8.c_str());
  return reply;
}

nlohmann::json ImportReceivedMks80Dump(const std::vector<uint8_t>& bytes, int32_t datCount,
                                       const DumpFolderDialog& folderDialog)
{
  const char* op = "importMksDump";
  fs::path folder;
  if (!folderDialog || !folderDialog("Choose destination folder for received MKS-80 Patches (.onp)", folder))
    return MakeOperationReply(op, "cancelled", "");
  nlohmann::json reply = MakeOperationReply(op, "ok", "");
  // Nothing is written to the folder here; the page turns the data into documents there.
  reply["data"] = Base64Encode(bytes.data(), bytes.size());
  reply["patchFolderPath"] = PathToUtf8(folder);
  reply["sourceName"] = "MKS-80 MIDI dump";
  reply["datMessages"] = datCount;
  return reply;
}

} // namespace odl
