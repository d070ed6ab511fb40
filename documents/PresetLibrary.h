#pragma once
// The preset library: the patch files under the user preset folder plus the
// built-in initial patch, listed for the page (PresetLibrary), and the small
// JSON references by which the page names files and tones. Library paths
// from the page are turned back into file paths only inside the root.
// UI thread.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace odl
{

class DocumentHost;

inline constexpr const char* kBuiltinInitPath = "builtin:init";

// Installs the factory presets once per process, scans the library and sends
// {"presetRoot", "patches"} to the page, in pieces when one script call
// cannot carry it (SplitPresetLibraryMessage).
void RefreshPresetLibrary(DocumentHost& plug);
// The message RefreshPresetLibrary sends, for the root (without installing).
nlohmann::json BuildPresetLibraryMessage(const std::filesystem::path& root);
// The library message as the messages that carry it to the page, each in a
// script call of at most maxScriptLength characters: the message itself when
// it fits; else pieces {"part": k, "parts": n, "presetRoot", "patches": the
// k-th run of entries}, k = 0..n-1 in order, which the page joins. An entry
// that no piece can carry (far beyond any real path) is left out and logged.
std::vector<nlohmann::json> SplitPresetLibraryMessage(const nlohmann::json& message, size_t maxScriptLength);

// Every patch file under the root (folder links not followed), each entry
// with "isWhole", sorted by CompareByPath.
nlohmann::json ScanPresetLibrary(const std::filesystem::path& root);
// {"name", "path"} (relative, "/" separated), or the full path and
// "isExternal" for a file outside the root.
nlohmann::json MakeLibraryEntry(const std::filesystem::path& file, const std::filesystem::path& root);
nlohmann::json MakeInitLibraryEntry();
// {"name", "path": "embedded:<entry path>#<tone>", "isEmbedded": true}.
nlohmann::json MakeToneFileRef(const std::string& name, const nlohmann::json& entry, const std::string& tone);

// True with the relative path when path lies inside root (both made weakly
// canonical first).
bool RelativePathUnder(const std::filesystem::path& path, const std::filesystem::path& root,
                       std::filesystem::path& relative);
// True with root joined to the text when the text is an acceptable library
// path: "\" is read as "/"; empty, absolute, ".." elements and NUL bytes are
// refused, and the result always lies lexically inside the root.
bool ResolveLibraryPath(const std::string& utf8, const std::filesystem::path& root, std::filesystem::path& resolved);
// True when the file is readable JSON whose "patch.keyMode" rounds to "Whole".
bool IsWholePatchFile(const std::filesystem::path& file);
// The file name without its last extension; "Init" when that is empty.
std::string FileStemUtf8(const std::filesystem::path& file);
// ".onp" or ".odlp" in any ASCII case.
bool HasDocumentExtension(const std::filesystem::path& file);
// Byte order of the entries' "path".
bool CompareByPath(const nlohmann::json& a, const nlohmann::json& b);

} // namespace odl
