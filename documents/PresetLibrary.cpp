/*
 * Lists the patch files under the user preset folder for the editor page and turns the page's
 * library paths back into files inside that folder. The walk collects .onp and .odlp files. Each
 * file becomes an entry with a "/" separated path relative to the root, or its full path marked
 * external. The entries are then sorted by path bytes, the built-in Init entry is appended, and
 * the message is split into pieces that each fit one script call. The UI-thread functions ask the
 * instance's worker for a scan and send its latest listing only when its number differs from the
 * one the page holds. A thread-local counter records how many library files each thread walked to
 * or read.
 */
#include "documents/PresetLibrary.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <vector>

#include "core/DocumentHost.h"
#include "core/FileAccess.h"
#include "core/JsonAccess.h"
#include "core/Logger.h"
#include "core/OperationReply.h"
#include "core/UserFolders.h"
#include "documents/FactoryPresets.h"
#include "documents/PatchDocument.h"
#include "documents/PresetLibraryWorker.h"

namespace fs = std::filesystem;

namespace odl
{

namespace
{
// LibraryFilesVisitedOnThisThread's count.
thread_local size_t tFilesVisited = 0;

// Only the bytes 'A' to 'Z' change, so the bytes of multibyte UTF-8 characters pass through
// untouched: ".ONP" becomes ".onp".
std::string LowerAscii(std::string s)
{
  for (char& c : s)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Compares whole elements, so "a/../b" is caught while a name such as "a..b" is not.
bool HasDotDot(const fs::path& p)
{
  for (const auto& element : p)
    if (element == "..")
      return true;
  return false;
}

// The relative path of a canonical file under a canonical root.
bool RelativeCanonical(const fs::path& file, const fs::path& root, fs::path& relative)
{
  // Gives "." when the file is the root itself, and for root "/r" turns "/s/x.onp" into
  // "../s/x.onp", which HasDotDot then refuses.
  const fs::path rel = file.lexically_relative(root);
  if (rel.empty() || rel == "." || rel.is_absolute() || HasDotDot(rel))
    return false;
  relative = rel;
  return true;
}

// An entry's "path", or the empty text (JsonGetString's answer) without one.
const std::string& PathText(const nlohmann::json& entry)
{
  // A static empty text, so the returned reference stays valid after the call; SortLibraryEntries
  // keeps pointers to these references.
  static const std::string kNone;
  if (!entry.is_object())
    return kNone;
  const auto it = entry.find("path");
  return it != entry.end() && it->is_string() ? it->get_ref<const std::string&>() : kNone;
}

// Byte order: the texts compared as unsigned bytes (as char_traits<char>
// compares them).
bool BytesBefore(const std::string& a, const std::string& b)
{
  return a.compare(b) < 0;
}

// The bytes of a walked file's path below the root.
std::string RelativeBytes(const fs::path& file, const fs::path& root)
{
  // Compared as native text, without touching the filesystem, because a library holds thousands of
  // files.
  const std::string& full = file.native();
  const std::string& base = root.native();
  // The walk joins each name to the root as given: cut the root off.
  if (!base.empty() && base.back() != '/' && full.size() > base.size() + 1 && full.compare(0, base.size(), base) == 0 &&
      full[base.size()] == '/')
    return full.substr(base.size() + 1);
  // Used when the root ends in "/" or the prefix differs, for example root "/r/" with file
  // "/r/a/x.onp".
  return file.lexically_relative(root).string();
}

nlohmann::json EntryFor(const fs::path& file, const fs::path& canonicalFile, const fs::path& canonicalRoot, bool rootOk)
{
  // The name is the stem, whether or not the path turns out relative.
  nlohmann::json entry = {{"name", FileStemUtf8(file)}};
  fs::path rel;
  if (rootOk && RelativeCanonical(canonicalFile, canonicalRoot, rel))
  {
    std::string text = PathToUtf8(rel);
    // Separators are turned into "/" so that the page sees one form of path.
    std::replace(text.begin(), text.end(), '\\', '/');
    entry["path"] = text;
  }
  else
  {
    // When the root could not be resolved or the file lies outside it, the entry carries the full
    // path and "isExternal".
    entry["path"] = PathToUtf8(file);
    entry["isExternal"] = true;
  }
  return entry;
}
} // namespace

bool HasDocumentExtension(const fs::path& file)
{
  // extension() is only the last one, so "x.onp.bak" gives ".bak" and is refused.
  const std::string ext = LowerAscii(file.extension().string());
  return ext == ".onp" || ext == ".odlp";
}

std::string FileStemUtf8(const fs::path& file)
{
  const std::string stem = PathToUtf8(file.stem());
  return stem.empty() ? std::string("Init") : stem;
}

bool CompareByPath(const nlohmann::json& a, const nlohmann::json& b)
{
  return BytesBefore(PathText(a), PathText(b));
}

bool RelativePathUnder(const fs::path& path, const fs::path& root, fs::path& relative)
{
  std::error_code ec;
  // weakly_canonical resolves links and any existing prefix of the path; any error refuses the
  // path.
  const fs::path file = fs::weakly_canonical(path, ec);
  if (ec)
    return false;
  const fs::path base = fs::weakly_canonical(root, ec);
  if (ec)
    return false;
  return RelativeCanonical(file, base, relative);
}

bool ResolveLibraryPath(const std::string& utf8, const fs::path& root, fs::path& resolved)
{
  // A NUL byte would cut the text short once it is a path, so it is refused with the empty text.
  if (utf8.empty() || utf8.find('\0') != std::string::npos)
    return false;
  std::string text = utf8;
  // Turned into "/" first, so that "a\..\b" is split into elements and HasDotDot catches it.
  std::replace(text.begin(), text.end(), '\\', '/');
  const fs::path rel(text);
  if (rel.is_absolute() || rel.has_root_path() || HasDotDot(rel))
    return false;
  // A drive letter ("C:") is no element of a library path either.
  if (text.size() >= 2 && text[1] == ':')
    return false;
  // Normalized, so "a/./b.onp" becomes root/a/b.onp; text such as "." normalizes to the root
  // itself, and the check below refuses it.
  const fs::path joined = (root / rel).lexically_normal();
  const fs::path base = root.lexically_normal();
  const fs::path check = joined.lexically_relative(base);
  if (check.empty() || check == "." || HasDotDot(check))
    return false;
  resolved = joined;
  return true;
}

bool IsWholePatchFile(const fs::path& file)
{
  // Counted before the read, so a file that fails to read is counted too.
  ++tFilesVisited;
  nlohmann::json doc;
  std::string error;
  if (!ReadJsonFile(file, doc, error, kMaxPatchDocumentBytes))
    return false;
  // "patch.keyMode" is a single key whose name contains a dot, looked up inside patch.params.
  const nlohmann::json& params = JsonGetObject(JsonGetObject(doc, "patch"), "params");
  const auto it = params.find("patch.keyMode");
  if (it == params.end() || !it->is_number())
    return false;
  const double v = it->get<double>();
  // Values with |v| below 1/6 pass: 0.1 gives 0.3, which rounds to 0, while 0.2 gives 0.6, which
  // rounds to 1. NaN and infinity are refused.
  return std::isfinite(v) && std::round(v * 3.0) == 0.0;
}

size_t LibraryFilesVisitedOnThisThread()
{
  return tFilesVisited;
}

nlohmann::json MakeLibraryEntry(const fs::path& file, const fs::path& root)
{
  std::error_code ec;
  const fs::path canonicalFile = fs::weakly_canonical(file, ec);
  // The result is kept here because ec is reused by the root's call below.
  const bool fileOk = !ec;
  const fs::path canonicalRoot = fs::weakly_canonical(root, ec);
  return EntryFor(file, canonicalFile, canonicalRoot, fileOk && !ec);
}

nlohmann::json MakeInitLibraryEntry()
{
  return {{"name", "Init"}, {"path", kBuiltinInitPath}, {"isBuiltin", true}};
}

nlohmann::json MakeToneFileRef(const std::string& name, const nlohmann::json& entry, const std::string& tone)
{
  // An empty name falls back to the tone, and a missing entry path to "scratch": path "a/b.onp"
  // with tone "t1" gives "embedded:a/b.onp#t1".
  return {{"name", name.empty() ? tone : name},
          {"path", "embedded:" + JsonGetString(entry, "path", "scratch") + "#" + tone},
          {"isEmbedded", true}};
}

std::vector<WalkedLibraryFile> WalkPresetLibrary(const fs::path& root, const std::atomic<bool>* stop)
{
  std::vector<WalkedLibraryFile> files;
  int notUtf8 = 0;
  std::string firstNotUtf8;
  std::error_code ec;
  // follow_directory_symlink is not set, so links to folders are listed but not entered. An error
  // here leaves the list empty.
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  if (!ec)
  {
    // increment(ec) reports a failure through ec instead of throwing, so the check below ends the
    // loop and keeps the files found so far.
    for (; it != fs::recursive_directory_iterator(); it.increment(ec))
    {
      if (ec || (stop && stop->load()))
        break;
      const fs::directory_entry& e = *it;
      std::error_code sec;
      // is_regular_file follows links, so a link to a patch file is listed.
      if (!e.is_regular_file(sec) || sec || !HasDocumentExtension(e.path()))
        continue;
      // The page names a file by its path as text, and text is UTF-8: a name
      // that is not could be shown but never loaded back.
      const std::string relBytes = RelativeBytes(e.path(), root);
      if (!IsUtf8(relBytes))
      {
        // Only the first offending name is kept for the log, made into valid UTF-8.
        if (notUtf8++ == 0)
          firstNotUtf8 = SanitizeUtf8(relBytes);
        continue;
      }
      // When the link check fails, the file is treated as a link, so its entry takes the canonical
      // route.
      const bool link = e.is_symlink(sec) || sec;
      files.push_back({e.path(), link});
      ++tFilesVisited;
    }
  }
  if (notUtf8 > 0)
    ODL_LOG("PresetLibrary: left out %d file(s) whose names are not UTF-8, the first: %s", notUtf8,
            firstNotUtf8.c_str());
  return files;
}

nlohmann::json MakeWalkedLibraryEntry(const WalkedLibraryFile& file, const fs::path& root)
{
  // Folder links are not descended into, so below the root only a link to
  // a file can lead elsewhere; every other file lies where the walk found it.
  if (!file.link)
    return EntryFor(file.path, file.path.lexically_normal(), root.lexically_normal(), true);
  std::error_code ec;
  const fs::path canonicalRoot = fs::weakly_canonical(root, ec);
  const bool rootOk = !ec;
  const fs::path canonicalFile = fs::weakly_canonical(file.path, ec);
  return EntryFor(file.path, canonicalFile, canonicalRoot, rootOk && !ec);
}

nlohmann::json SortLibraryEntries(std::vector<nlohmann::json> entries)
{
  // Each path read once (a library holds thousands).
  std::vector<std::pair<const std::string*, size_t>> order;
  // The pointers stay valid because entries is not changed until the sort is done.
  order.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i)
    order.emplace_back(&PathText(entries[i]), i);
  // A stable sort keeps entries with equal paths in the order given. Entries without a path
  // compare as the empty text and come first.
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return BytesBefore(*a.first, *b.first); });
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [path, i] : order)
    list.push_back(std::move(entries[i]));
  return list;
}

nlohmann::json ScanPresetLibrary(const fs::path& root)
{
  std::vector<nlohmann::json> entries;
  for (const WalkedLibraryFile& file : WalkPresetLibrary(root))
  {
    nlohmann::json entry = MakeWalkedLibraryEntry(file, root);
    // Every file is parsed here on every call.
    entry["isWhole"] = IsWholePatchFile(file.path);
    entries.push_back(std::move(entry));
  }
  return SortLibraryEntries(std::move(entries));
}

nlohmann::json MakePresetLibraryMessage(const fs::path& root, nlohmann::json patches)
{
  // Appended after sorting, so Init is always last whatever its path's bytes.
  patches.push_back(MakeInitLibraryEntry());
  return {{"presetRoot", PathToUtf8(root)}, {"patches", std::move(patches)}};
}

nlohmann::json BuildPresetLibraryMessage(const fs::path& root)
{
  return MakePresetLibraryMessage(root, ScanPresetLibrary(root));
}

std::vector<nlohmann::json> SplitPresetLibraryMessage(const nlohmann::json& message, size_t maxScriptLength)
{
  const auto fits = [maxScriptLength](size_t bytes)
  { return TaggedMessageScriptLength(kMsgTagPresetLibrary, bytes) <= maxScriptLength; };
  // A maxScriptLength of 0 means no limit, and the whole message goes out as it is.
  if (maxScriptLength == 0 || fits(SerializeJsonForUI(message).size()))
    return {message};

  // A message without "presetRoot" gets "" in its pieces.
  const nlohmann::json root = message.contains("presetRoot") ? message["presetRoot"] : nlohmann::json("");
  const nlohmann::json patches =
      message.contains("patches") && message["patches"].is_array() ? message["patches"] : nlohmann::json::array();
  // A piece without entries, numbered as high as any piece can be; each
  // entry adds its text, and a comma after the first.
  const size_t emptyPiece = SerializeJsonForUI({{"part", patches.size()},
                                                {"parts", patches.size()},
                                                {"patches", nlohmann::json::array()},
                                                {"presetRoot", root}})
                                .size();
  std::vector<nlohmann::json> runs;
  nlohmann::json run = nlohmann::json::array();
  size_t runBytes = emptyPiece;
  for (const nlohmann::json& entry : patches)
  {
    const size_t text = SerializeJsonForUI(entry).size();
    // An entry that would not fit even in an empty piece is dropped, so every kept entry fits
    // somewhere.
    if (!fits(emptyPiece + text))
    {
      ODL_LOG("PresetLibrary: left out an entry of %zu bytes, too large for the editor page", text);
      continue;
    }
    // The 1 counts the comma. Starting a new run only when the current one is not empty means no
    // empty run is ever pushed here.
    if (!run.empty() && !fits(runBytes + 1 + text))
    {
      runs.push_back(std::move(run));
      run = nlohmann::json::array();
      runBytes = emptyPiece;
    }
    runBytes += (run.empty() ? 0 : 1) + text;
    run.push_back(entry);
  }
  // With no entries at all there is still one piece, numbered 0 of 1.
  if (!run.empty() || runs.empty())
    runs.push_back(std::move(run));

  std::vector<nlohmann::json> pieces;
  for (size_t k = 0; k < runs.size(); ++k)
    pieces.push_back({{"part", k}, {"parts", runs.size()}, {"patches", std::move(runs[k])}, {"presetRoot", root}});
  return pieces;
}

void RefreshPresetLibrary(DocumentHost& plug)
{
  const fs::path root = UserDocumentsFolder();
  // Installation comes before the request, so the scan can see the installed presets. Delivering
  // right away sends any listing the worker already holds.
  InstallFactoryPresetsOnce(root);
  plug.GetPresetLibraryWorker().Request(root, plug.MaxPageMessageLength());
  DeliverPresetLibrary(plug);
}

void SendPresetLibraryToNewPage(DocumentHost& plug)
{
  // Holds is set to 0, so any latest listing numbered other than 0 counts as not held and goes
  // out.
  plug.GetPresetLibraryWorker().SetPageHolds(0);
  RefreshPresetLibrary(plug);
}

void DeliverPresetLibrary(DocumentHost& plug)
{
  PresetLibraryWorker& worker = plug.GetPresetLibraryWorker();
  const std::shared_ptr<const PresetLibraryWorker::Listing> latest = worker.Latest();
  // Nothing goes out when there is no listing or the page already holds this number.
  if (!latest || latest->number == worker.PageHolds())
    return;
  for (const std::string& piece : latest->pieces)
    plug.SendTextToPage(kMsgTagPresetLibrary, piece);
  // Recorded only after every piece has been sent.
  worker.SetPageHolds(latest->number);
}

} // namespace odl
