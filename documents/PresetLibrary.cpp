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

namespace fs = std::filesystem;

namespace odl
{

namespace
{
std::string LowerAscii(std::string s)
{
  for (char& c : s)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return s;
}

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
  const fs::path rel = file.lexically_relative(root);
  if (rel.empty() || rel == "." || rel.is_absolute() || HasDotDot(rel))
    return false;
  relative = rel;
  return true;
}

nlohmann::json EntryFor(const fs::path& file, const fs::path& canonicalFile, const fs::path& canonicalRoot, bool rootOk)
{
  nlohmann::json entry = {{"name", FileStemUtf8(file)}};
  fs::path rel;
  if (rootOk && RelativeCanonical(canonicalFile, canonicalRoot, rel))
  {
    std::string text = PathToUtf8(rel);
    std::replace(text.begin(), text.end(), '\\', '/');
    entry["path"] = text;
  }
  else
  {
    entry["path"] = PathToUtf8(file);
    entry["isExternal"] = true;
  }
  return entry;
}
} // namespace

bool HasDocumentExtension(const fs::path& file)
{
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
  const std::string pa = JsonGetString(a, "path", "");
  const std::string pb = JsonGetString(b, "path", "");
  // Byte order: compare as unsigned bytes.
  return std::lexicographical_compare(pa.begin(), pa.end(), pb.begin(), pb.end(),
                                      [](char x, char y)
                                      { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
}

bool RelativePathUnder(const fs::path& path, const fs::path& root, fs::path& relative)
{
  std::error_code ec;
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
  if (utf8.empty() || utf8.find('\0') != std::string::npos)
    return false;
  std::string text = utf8;
  std::replace(text.begin(), text.end(), '\\', '/');
  const fs::path rel(text);
  if (rel.is_absolute() || rel.has_root_path() || HasDotDot(rel))
    return false;
  // A drive letter ("C:") is no element of a library path either.
  if (text.size() >= 2 && text[1] == ':')
    return false;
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
  nlohmann::json doc;
  std::string error;
  if (!ReadJsonFile(file, doc, error, kMaxPatchDocumentBytes))
    return false;
  const nlohmann::json& params = JsonGetObject(JsonGetObject(doc, "patch"), "params");
  const auto it = params.find("patch.keyMode");
  if (it == params.end() || !it->is_number())
    return false;
  const double v = it->get<double>();
  return std::isfinite(v) && std::round(v * 3.0) == 0.0;
}

nlohmann::json MakeLibraryEntry(const fs::path& file, const fs::path& root)
{
  std::error_code ec;
  const fs::path canonicalFile = fs::weakly_canonical(file, ec);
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
  return {{"name", name.empty() ? tone : name},
          {"path", "embedded:" + JsonGetString(entry, "path", "scratch") + "#" + tone},
          {"isEmbedded", true}};
}

nlohmann::json ScanPresetLibrary(const fs::path& root)
{
  std::vector<nlohmann::json> entries;
  int notUtf8 = 0;
  std::string firstNotUtf8;
  std::error_code ec;
  const fs::path canonicalRoot = fs::weakly_canonical(root, ec);
  const bool rootOk = !ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  if (!ec)
  {
    for (; it != fs::recursive_directory_iterator(); it.increment(ec))
    {
      if (ec)
        break;
      const fs::directory_entry& e = *it;
      std::error_code sec;
      if (!e.is_regular_file(sec) || sec || !HasDocumentExtension(e.path()))
        continue;
      // The page names a file by its path as text, and text is UTF-8: a name
      // that is not could be shown but never loaded back.
      const std::string relBytes = e.path().lexically_relative(root).string();
      if (!IsUtf8(relBytes))
      {
        if (notUtf8++ == 0)
          firstNotUtf8 = SanitizeUtf8(relBytes);
        continue;
      }
      // Folder links are not descended into, so below the root only a link to
      // a file can lead elsewhere; every other file lies where the walk found it.
      nlohmann::json entry;
      if (e.is_symlink(sec) || sec)
      {
        const fs::path canonicalFile = fs::weakly_canonical(e.path(), sec);
        entry = EntryFor(e.path(), canonicalFile, canonicalRoot, rootOk && !sec);
      }
      else
      {
        entry = EntryFor(e.path(), e.path().lexically_normal(), root.lexically_normal(), true);
      }
      entry["isWhole"] = IsWholePatchFile(e.path());
      entries.push_back(std::move(entry));
    }
  }
  if (notUtf8 > 0)
    ODL_LOG("PresetLibrary: left out %d file(s) whose names are not UTF-8, the first: %s", notUtf8,
            firstNotUtf8.c_str());
  std::sort(entries.begin(), entries.end(), CompareByPath);
  nlohmann::json list = nlohmann::json::array();
  for (auto& e : entries)
    list.push_back(std::move(e));
  return list;
}

nlohmann::json BuildPresetLibraryMessage(const fs::path& root)
{
  nlohmann::json patches = ScanPresetLibrary(root);
  patches.push_back(MakeInitLibraryEntry());
  return {{"presetRoot", PathToUtf8(root)}, {"patches", std::move(patches)}};
}

std::vector<nlohmann::json> SplitPresetLibraryMessage(const nlohmann::json& message, size_t maxScriptLength)
{
  const auto fits = [maxScriptLength](size_t bytes)
  { return TaggedMessageScriptLength(kMsgTagPresetLibrary, bytes) <= maxScriptLength; };
  if (maxScriptLength == 0 || fits(SerializeJsonForUI(message).size()))
    return {message};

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
    if (!fits(emptyPiece + text))
    {
      ODL_LOG("PresetLibrary: left out an entry of %zu bytes, too large for the editor page", text);
      continue;
    }
    if (!run.empty() && !fits(runBytes + 1 + text))
    {
      runs.push_back(std::move(run));
      run = nlohmann::json::array();
      runBytes = emptyPiece;
    }
    runBytes += (run.empty() ? 0 : 1) + text;
    run.push_back(entry);
  }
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
  InstallFactoryPresetsOnce(root);
  const size_t limit = plug.MaxPageMessageLength();
  for (const nlohmann::json& piece : SplitPresetLibraryMessage(BuildPresetLibraryMessage(root), limit))
    plug.SendJsonToPage(kMsgTagPresetLibrary, piece);
}

} // namespace odl
