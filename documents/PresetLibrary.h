#pragma once
// The preset library: the patch files under the user preset folder plus the
// built-in initial patch, listed for the page (PresetLibrary), and the small
// JSON references by which the page names files and tones. Library paths
// from the page are turned back into file paths only inside the root.
// UI thread, but for the scan (any thread).

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace odl
{

class DocumentHost;

inline constexpr const char* kBuiltinInitPath = "builtin:init";

// The listing {"presetRoot", "patches"} reaches the page in pieces when one
// script call cannot carry it (SplitPresetLibraryMessage). The library is
// scanned on the instance's PresetLibraryWorker, never on the UI thread,
// which only sends listings the worker has made.
//
// Installs the factory presets once per process and asks for a scan; a
// listing the page does not hold yet goes out at once, and the scan's, when
// it differs, at a later idle tick (DeliverPresetLibrary). UI thread.
void RefreshPresetLibrary(DocumentHost& plug);
// RefreshPresetLibrary for a page just loaded, which holds no listing: the
// latest one goes out at once, when there is one.
void SendPresetLibraryToNewPage(DocumentHost& plug);
// The idle tick: the worker's latest listing, when the page does not hold it.
void DeliverPresetLibrary(DocumentHost& plug);
// The message of the root and its scanned entries: the built-in patch last.
nlohmann::json MakePresetLibraryMessage(const std::filesystem::path& root, nlohmann::json patches);
// The message of a full scan of the root, made on the calling thread
// (without installing).
nlohmann::json BuildPresetLibraryMessage(const std::filesystem::path& root);
// The library message as the messages that carry it to the page, each in a
// script call of at most maxScriptLength characters: the message itself when
// it fits; else pieces {"part": k, "parts": n, "presetRoot", "patches": the
// k-th run of entries}, k = 0..n-1 in order, which the page joins. An entry
// that no piece can carry (far beyond any real path) is left out and logged.
std::vector<nlohmann::json> SplitPresetLibraryMessage(const nlohmann::json& message, size_t maxScriptLength);

// Every patch file under the root (folder links not followed), each entry
// with "isWhole", sorted by CompareByPath: WalkPresetLibrary, then each
// file's entry and key mode, then SortLibraryEntries. Every file is read
// (PresetLibraryCache reads only those that changed, for the same listing).
nlohmann::json ScanPresetLibrary(const std::filesystem::path& root);

// A patch file the walk found: its path as walked (the root joined with the
// names below it), and whether it is a link to a file.
struct WalkedLibraryFile
{
  std::filesystem::path path;
  bool link = false;
};
// The patch files under the root in the walk's order: folders whose listing
// is denied are skipped, folder links not descended into, and a walk that
// fails part-way keeps what it found; names that are not UTF-8 are left out
// and logged. When `stop` is set the walk ends at the next entry.
std::vector<WalkedLibraryFile> WalkPresetLibrary(const std::filesystem::path& root,
                                                 const std::atomic<bool>* stop = nullptr);
// The entry of a walked file, without "isWhole".
nlohmann::json MakeWalkedLibraryEntry(const WalkedLibraryFile& file, const std::filesystem::path& root);
// The entries as a listing, sorted by CompareByPath (those with the same
// "path" in the order given).
nlohmann::json SortLibraryEntries(std::vector<nlohmann::json> entries);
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
// The library's files the calling thread has walked to (WalkPresetLibrary)
// or read for their key mode (IsWholePatchFile) since it started: the work
// listing the library has cost that thread, counted, so a check that the UI
// thread does none of it does not depend on the machine's speed.
size_t LibraryFilesVisitedOnThisThread();
// The file name without its last extension; "Init" when that is empty.
std::string FileStemUtf8(const std::filesystem::path& file);
// ".onp" or ".odlp" in any ASCII case.
bool HasDocumentExtension(const std::filesystem::path& file);
// Byte order of the entries' "path".
bool CompareByPath(const nlohmann::json& a, const nlohmann::json& b);

} // namespace odl
