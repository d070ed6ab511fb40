#pragma once
// The factory presets: patch documents embedded in the program, copied once
// into the user preset folder so they become ordinary library files. A state
// file ("factory-presets.json" in the user data folder) remembers which were
// delivered ("validated") and which the user has deleted since ("removed"),
// so a deleted preset never comes back. UI thread.

#include <cstddef>
#include <filesystem>

namespace odl
{

struct FactoryPresetRow
{
  const char* path;     // "<folder>/<name>.onp", one folder level, ASCII
  const char* document; // the file's text, written byte for byte
};

// The embedded table (368 rows sorted by path) and the built-in initial patch.
extern const FactoryPresetRow kFactoryPresetTable[];
extern const size_t kFactoryPresetCount;
extern const char* const kInitPatchDocument;

struct FactoryPresetCounts
{
  int copied = 0;
  int kept = 0;
  int removed = 0;
};

// One run against the root: presets missing and never delivered are written
// (never through a link: a link at the target, even a dangling one, counts as
// present), the state file is rewritten (through a temporary file), and one
// log line reports the counts.
FactoryPresetCounts FactoryPresets(const std::filesystem::path& root, const std::filesystem::path& stateFile,
                                   const FactoryPresetRow* rows, size_t count);
// The embedded table against the root with the state file in the user data folder.
FactoryPresetCounts FactoryPresets(const std::filesystem::path& root);
// FactoryPresets(root) once per process; other callers wait for it.
void InstallFactoryPresetsOnce(const std::filesystem::path& root);

inline constexpr const char* kFactoryPresetStateFile = "factory-presets.json";

} // namespace odl
