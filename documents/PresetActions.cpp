#include "documents/PresetActions.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/DocumentHost.h"
#include "core/FileAccess.h"
#include "core/FileDialogs.h"
#include "core/JsonAccess.h"
#include "core/OndrelConfig.h"
#include "core/OperationReply.h"
#include "core/UserFolders.h"
#include "documents/DocumentApplier.h"
#include "documents/DumpActions.h"
#include "documents/FactoryPresets.h"
#include "documents/PatchDocument.h"
#include "documents/PresetLibrary.h"
#include "platform/IPlugAPIBase.h"

namespace fs = std::filesystem;

namespace odl
{

namespace
{
const char* kDestinationTitle = "Choose destination folder for Patches (.onp)";

std::string LowerAscii(std::string s)
{
  for (char& c : s)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return s;
}

nlohmann::json Reply(const std::string& op, const std::string& status, const std::string& message = "")
{
  return MakeOperationReply(op, status, message);
}

// A document named by the page, with its library entry and name.
struct LoadedDocument
{
  nlohmann::json document;
  nlohmann::json entry;
  std::string name;
};

// Reads and checks the document of "loadPatch" and "loadTone"; on failure the
// message of the error reply.
bool ReadDocumentForLoad(const std::string& path, const fs::path& root, LoadedDocument& out, std::string& message)
{
  if (path == kBuiltinInitPath)
  {
    try
    {
      out.document = nlohmann::json::parse(kInitPatchDocument);
    }
    catch (const std::exception& e)
    {
      message = std::string("Embedded Init.onp parse failed: ") + e.what();
      return false;
    }
    if (!IsPatchDocument(out.document))
    {
      message = "Embedded Init.onp is not a Ondrel patch document";
      return false;
    }
    out.entry = MakeInitLibraryEntry();
    out.name = "Init";
    return true;
  }
  fs::path resolved;
  if (!ResolveLibraryPath(path, root, resolved))
  {
    message = "Invalid patch path";
    return false;
  }
  if (!ReadJsonFile(resolved, out.document, message, kMaxPatchDocumentBytes))
    return false;
  if (!IsPatchDocument(out.document))
  {
    message = "Not a Ondrel patch file";
    return false;
  }
  out.entry = MakeLibraryEntry(resolved, root);
  out.name = FileStemUtf8(resolved);
  return true;
}

// Reads a file the user chose for the page; the reply carrying it must fit
// into one script call, so larger files are refused before they are read.
bool ReadFileForPage(const fs::path& file, std::vector<uint8_t>& bytes, std::string& message)
{
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (!ec && size > kMaxDumpFileBytes)
  {
    message = "File too large to send to the editor: " + PathToUtf8(file);
    return false;
  }
  return ReadFileBytes(file, bytes, message);
}

nlohmann::json TooLarge(const std::string& op, const fs::path& file)
{
  return Reply(op, "error", "File too large to send to the editor: " + PathToUtf8(file));
}

// Whether the page can name the file by the text of its library entry: its
// path below the root (or, outside it, its whole path) is UTF-8. Any other
// name could be written, but never listed or loaded back.
bool NamedByItsEntry(const fs::path& file, const fs::path& root)
{
  fs::path relative;
  return IsUtf8(RelativePathUnder(file, root, relative) ? relative.string() : file.string());
}

nlohmann::json SavePatch(DocumentHost& plug, const fs::path& root, const std::string& defaultName, bool& refresh)
{
  fs::path chosen;
  if (!plug.GetFileDialogs().RunFileDialog(kDialogPatch, true, root, defaultName, chosen))
    return Reply("savePatch", "cancelled");
  ForceDocumentExtension(chosen);
  if (!NamedByItsEntry(chosen, root))
    return Reply("savePatch", "error", "File name is not valid UTF-8: " + PathToUtf8(chosen));
  std::string error;
  if (!WriteJsonToFile(chosen, BuildPatchDocument(plug.DocumentParams()), error, kMaxPatchDocumentBytes))
    return Reply("savePatch", "error", error);
  nlohmann::json reply = Reply("savePatch", "ok");
  reply["fileRef"] = MakeLibraryEntry(chosen, root);
  refresh = true;
  return reply;
}

nlohmann::json LoadPatch(DocumentHost& plug, const fs::path& root, const nlohmann::json& request)
{
  LoadedDocument doc;
  std::string message;
  if (!ReadDocumentForLoad(JsonGetString(request, "path", ""), root, doc, message))
    return Reply("loadPatch", "error", message);
  nlohmann::json values = nlohmann::json::object();
  LoadPatchDocument(plug, doc.document, values);
  nlohmann::json reply = Reply("loadPatch", "ok");
  reply["fileRef"] = doc.entry;
  reply["upperTone"] = MakeToneFileRef(doc.name, doc.entry, "upper");
  reply["lowerTone"] = MakeToneFileRef(doc.name, doc.entry, "lower");
  reply["values"] = std::move(values);
  return reply;
}

nlohmann::json LoadTone(DocumentHost& plug, const fs::path& root, const nlohmann::json& request)
{
  const std::string slot = JsonGetString(request, "slot", "upper");
  const std::string source = JsonGetString(request, "source", "upper");
  LoadedDocument doc;
  std::string message;
  if (!ReadDocumentForLoad(JsonGetString(request, "path", ""), root, doc, message))
    return Reply("loadTone", "error", message);
  nlohmann::json values = nlohmann::json::object();
  LoadToneDocument(plug, doc.document, slot == "lower", source == "lower", values);
  nlohmann::json reply = Reply("loadTone", "ok");
  reply["slot"] = slot;
  reply["fileRef"] = MakeToneFileRef(doc.name, doc.entry, source);
  reply["values"] = std::move(values);
  return reply;
}

// What one "readPatchDocuments" request may read. It runs on the link thread
// (the host's UI thread where the host offers its run loop), and a file that
// does not parse costs a whole read and parse but adds only its path to the
// reply, so the reply's bound alone does not bound the work. The page asks
// for 12 paths at a time (the bank builder's groups; a bank of the MKS-80 is
// 64 patches); a patch file is 5 to 7 KB, 4.4 KB as sent, so a whole reply
// (192 KB) carries about 44 patches, some 300 KB of files. 1 MB of files (the
// largest patch document the loader reads, over three replies' worth of
// patches) and 256 files (four banks' worth of names, missing ones
// included) pass whatever the page asks for and any request of patches
// whose answer fits one reply, and bound the rest to one such read.
constexpr size_t kMaxReadDocumentsBytes = kMaxPatchDocumentBytes;
constexpr int kMaxReadDocumentsFiles = 256;

enum class DocumentRead
{
  Read,       // a document, or null for a file that is missing, too large or no JSON
  OverBudget, // a file the loader would read, beyond what the request may still read
};

// Reads one library file for "readPatchDocuments", at most `room` bytes of
// it; `bytesRead` grows by what was read.
DocumentRead ReadLibraryDocument(const fs::path& file, size_t room, size_t& bytesRead, nlohmann::json& document)
{
  document = nullptr;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFileBytes(file, bytes, error, std::min(kMaxPatchDocumentBytes, room)))
  {
    // Refused by its size (before anything was read): beyond the request's
    // room only where the loader would have read it.
    if (room >= kMaxPatchDocumentBytes || error.rfind("File too large: ", 0) != 0)
      return DocumentRead::Read;
    std::error_code ec;
    const uintmax_t size = fs::file_size(file, ec);
    return !ec && size <= kMaxPatchDocumentBytes ? DocumentRead::OverBudget : DocumentRead::Read;
  }
  bytesRead += bytes.size();
  nlohmann::json parsed = ParseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!parsed.is_discarded())
    document = std::move(parsed);
  return DocumentRead::Read;
}

// The documents go out in one reply, which reaches the page only whole in one
// script call: they are read until the reply would not fit (the page asks
// for a dozen patches at a time, a few KB each), and the reply is then
// refused, with nothing more read. So is a request that would read more
// files or bytes than one request may.
nlohmann::json ReadPatchDocuments(const fs::path& root, const nlohmann::json& request)
{
  nlohmann::json documents = nlohmann::json::array();
  // The reply's text without documents, then each element and its comma.
  size_t replyBytes =
      SerializeJsonForUI({{"documents", documents}, {"operation", "readPatchDocuments"}, {"status", "ok"}}).size();
  int filesOpened = 0;
  size_t bytesRead = 0;
  const auto paths = request.find("paths");
  if (paths != request.end() && paths->is_array())
  {
    for (const auto& member : *paths)
    {
      if (!member.is_string())
        continue;
      const std::string& path = member.get_ref<const std::string&>();
      nlohmann::json document = nullptr;
      if (path == kBuiltinInitPath)
      {
        document = nlohmann::json::parse(kInitPatchDocument, nullptr, false);
        if (document.is_discarded())
          document = nullptr;
      }
      else
      {
        fs::path resolved;
        const bool inLibrary = ResolveLibraryPath(path, root, resolved);
        if (inLibrary && filesOpened++ == kMaxReadDocumentsFiles)
          return Reply("readPatchDocuments", "error",
                       "Too many patch documents for one request (" + std::to_string(kMaxReadDocumentsFiles) +
                           " files at most)");
        if (inLibrary && ReadLibraryDocument(resolved, kMaxReadDocumentsBytes - bytesRead, bytesRead, document) ==
                             DocumentRead::OverBudget)
          return Reply("readPatchDocuments", "error",
                       "The patch documents are too large to read in one request (" +
                           std::to_string(kMaxReadDocumentsBytes / 1024) + " KB of files at most)");
      }
      nlohmann::json element = {{"document", std::move(document)}, {"path", path}};
      replyBytes += SerializeJsonForUI(element).size() + (documents.empty() ? 0 : 1);
      if (TaggedMessageScriptLength(kMsgTagPresetActionResult, replyBytes) > static_cast<size_t>(kMaxJSStringLength))
        return Reply("readPatchDocuments", "error",
                     documents.empty()
                         ? "File too large to send to the editor: " + path
                         : "The patch documents are too large to send to the editor together (" +
                               std::to_string(kMaxJSStringLength / 4 * 3 / 1024) + " KB at most in one reply)");
      documents.push_back(std::move(element));
    }
  }
  nlohmann::json reply = Reply("readPatchDocuments", "ok");
  reply["documents"] = std::move(documents);
  return reply;
}

nlohmann::json ImportMksDump(DocumentHost& plug, const fs::path& root)
{
  fs::path file;
  if (!plug.GetFileDialogs().RunFileDialog(kDialogDump, false, root, "", file))
    return Reply("importMksDump", "cancelled");
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFileForPage(file, bytes, error))
    return Reply("importMksDump", "error", error);
  fs::path folder;
  if (!plug.GetFileDialogs().PickFolder(root, kDestinationTitle, folder))
    return Reply("importMksDump", "cancelled");
  plug.RememberPickedFolder(folder);
  nlohmann::json reply = Reply("importMksDump", "ok");
  reply["data"] = Base64Encode(bytes.data(), bytes.size());
  reply["patchFolderPath"] = PathToUtf8(folder);
  reply["sourceName"] = FileStemUtf8(file);
  if (!FitsOneScriptCall(reply, kMsgTagPresetActionResult))
    return TooLarge("importMksDump", file);
  return reply;
}

// A folder the page may have patches written into: one this instance's
// folder picker handed out, or the library root or a folder inside it.
bool AcceptedImportFolder(DocumentHost& plug, const fs::path& folder, const fs::path& root)
{
  if (!folder.is_absolute())
    return false;
  if (plug.WasFolderPicked(folder))
    return true;
  std::error_code ec;
  const fs::path canonicalFolder = fs::weakly_canonical(folder, ec);
  if (ec)
    return false;
  const fs::path canonicalRoot = fs::weakly_canonical(root, ec);
  if (ec)
    return false;
  if (canonicalFolder == canonicalRoot)
    return true;
  fs::path rel;
  return RelativePathUnder(folder, root, rel);
}

nlohmann::json BulkImportComplete(DocumentHost& plug, const fs::path& root, const nlohmann::json& request,
                                  bool& refresh)
{
  const std::string folderText = JsonGetString(request, "patchFolderPath", "");
  if (folderText.empty())
    return Reply("bulkImportComplete", "error", "patchFolderPath is empty");
  const fs::path folder(folderText);
  if (folderText.find('\0') != std::string::npos || !AcceptedImportFolder(plug, folder, root))
    return Reply("bulkImportComplete", "error", "patchFolderPath is not a chosen destination folder");
  int written = 0;
  int failed = 0;
  std::string firstError;
  const auto patches = request.find("patches");
  if (patches != request.end() && patches->is_array())
  {
    for (const auto& p : *patches)
    {
      const std::string name = JsonGetString(p, "name", "");
      const nlohmann::json& document = JsonGetObject(p, "document");
      std::string error;
      if (SavePatchDocument(folder, name, document, &error))
        ++written;
      else if (failed++ == 0)
        firstError = error;
    }
  }
  // Nothing written at all is a failed import, with the reason; a partial
  // one is still done, and says what is missing and why.
  if (written == 0 && failed > 0)
    return Reply("bulkImportComplete", "error",
                 (failed == 1 ? std::string("The patch could not be written: ")
                              : "None of the " + std::to_string(failed) + " patches could be written: ") +
                     firstError);
  nlohmann::json reply = Reply("bulkImportComplete", "ok",
                               failed == 0 ? std::string()
                                           : std::to_string(failed) + (failed == 1 ? " patch" : " patches") +
                                                 " could not be written: " + firstError);
  reply["patchesWritten"] = written;
  if (failed > 0)
    reply["patchesFailed"] = failed;
  reply["patchDir"] = folderText;
  refresh = true;
  return reply;
}

nlohmann::json ExportCurrentAsMid(DocumentHost& plug, const fs::path& root, const nlohmann::json& request)
{
  const std::string data = JsonGetString(request, "data", "");
  if (data.empty())
    return Reply("exportCurrentAsMid", "error", "data is empty");
  std::vector<uint8_t> bytes;
  if (!Base64Decode(data, bytes))
    return Reply("exportCurrentAsMid", "error", "base64 decode failed");
  fs::path chosen;
  if (!plug.GetFileDialogs().RunFileDialog(kDialogDump, true, root, JsonGetString(request, "defaultName", "Init"),
                                           chosen))
    return Reply("exportCurrentAsMid", "cancelled");
  const std::string ext = LowerAscii(chosen.extension().string());
  if (ext != ".mid" && ext != ".midi" && ext != ".syx")
    chosen.replace_extension(".mid");
  std::string error;
  if (!WriteBytesToFile(chosen, bytes.data(), bytes.size(), error, kMaxDumpFileBytes))
    return Reply("exportCurrentAsMid", "error", error);
  nlohmann::json reply = Reply("exportCurrentAsMid", "ok");
  reply["filePath"] = PathToUtf8(chosen);
  return reply;
}

nlohmann::json LoadMksMidForDump(DocumentHost& plug, const fs::path& root)
{
  fs::path file;
  if (!plug.GetFileDialogs().RunFileDialog(kDialogDump, false, root, "", file))
    return Reply("loadMksMidForDump", "cancelled");
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFileForPage(file, bytes, error))
    return Reply("loadMksMidForDump", "error", error);
  nlohmann::json reply = Reply("loadMksMidForDump", "ok");
  reply["data"] = Base64Encode(bytes.data(), bytes.size());
  reply["sourceName"] = PathToUtf8(file.filename());
  reply["filePath"] = PathToUtf8(file);
  if (!FitsOneScriptCall(reply, kMsgTagPresetActionResult))
    return TooLarge("loadMksMidForDump", file);
  return reply;
}
} // namespace

bool FitsOneScriptCall(const nlohmann::json& reply, int msgTag)
{
  return TaggedMessageScriptLength(msgTag, SerializeJsonForUI(reply).size()) <= static_cast<size_t>(kMaxJSStringLength);
}

PresetActionOutcome RunPresetAction(DocumentHost& plug, const std::string& payload)
{
  PresetActionOutcome out;
  JsonParseOutcome outcome = JsonParseOutcome::Parsed;
  const nlohmann::json request = ParseJson(payload, &outcome);
  if (outcome == JsonParseOutcome::TooDeep)
  {
    out.reply = Reply("unknown", "error", "Preset action JSON nested too deeply");
    return out;
  }
  if (request.is_discarded() || !request.is_object())
  {
    out.reply = Reply("unknown", "error", "Failed to parse preset action JSON");
    return out;
  }
  const std::string op = JsonGetString(request, "operation", "");
  const fs::path root = UserDocumentsFolder();
  const std::string defaultName = JsonGetString(request, "defaultName", "Init");

  if (op == "refreshLibrary")
    out.refreshLibrary = true;
  else if (op == "savePatch")
    out.reply = SavePatch(plug, root, defaultName, out.refreshLibrary);
  else if (op == "loadPatch")
    out.reply = LoadPatch(plug, root, request);
  else if (op == "loadTone")
    out.reply = LoadTone(plug, root, request);
  else if (op == "readPatchDocuments")
    out.reply = ReadPatchDocuments(root, request);
  else if (op == "importMksDump")
    out.reply = ImportMksDump(plug, root);
  else if (op == "bulkImportComplete")
    out.reply = BulkImportComplete(plug, root, request, out.refreshLibrary);
  else if (op == "exportCurrentAsMid")
    out.reply = ExportCurrentAsMid(plug, root, request);
  else if (op == "loadMksMidForDump")
    out.reply = LoadMksMidForDump(plug, root);
  else if (IsDumpTransferAction(op))
    out.reply = RunDumpTransferAction(plug, op, request);
  else
    out.reply = Reply(op.empty() ? "unknown" : op, "error", "Unsupported preset action");
  return out;
}

void HandlePresetAction(DocumentHost& plug, const std::string& payload)
{
  const PresetActionOutcome out = RunPresetAction(plug, payload);
  if (!out.reply.is_null())
    plug.SendJsonToPage(kMsgTagPresetActionResult, out.reply);
  if (out.refreshLibrary)
    RefreshPresetLibrary(plug);
}

bool SavePatchDocument(const fs::path& folder, const std::string& name, const nlohmann::json& document,
                       std::string* error)
{
  const std::string clean = SanitizeFileName(name);
  std::string why;
  bool written = false;
  if (clean.empty())
    why = "Invalid patch name: " + SanitizeUtf8(name);
  else
    written = WriteJsonToFile(folder / fs::path(clean + ".onp"), document, why, kMaxPatchDocumentBytes);
  if (!written && error)
    *error = why;
  return written;
}

std::string SanitizeFileName(const std::string& text)
{
  std::string out;
  out.reserve(text.size());
  for (const char c : text)
  {
    switch (c)
    {
    case '/':
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
    case '\0':
      break;
    default:
      out += c;
    }
  }
  return out;
}

void ForceDocumentExtension(fs::path& path)
{
  if (LowerAscii(path.extension().string()) != ".onp")
    path.replace_extension(".onp");
}

} // namespace odl
