#pragma once
// The factory presets: patch documents embedded in the program, copied once
// into the user preset folder so they become ordinary library files. A state
// file ("factory-presets.json" in the user data folder) remembers which were
// delivered ("validated") and which the user has deleted since ("removed"),
// so a deleted preset never comes back. The first half of a run belongs to
// the UI thread; the second (flush and record) runs on any one thread.

#include <cstddef>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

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

// What the first half of a run did: the counts, the new state, the preset
// files it wrote and the folders that got new entries (the new files', and
// the parents of the folders it made).
struct FactoryPresetDelivery
{
  FactoryPresetCounts counts;
  nlohmann::json state = nlohmann::json::object();
  std::vector<std::filesystem::path> written;
  std::vector<std::filesystem::path> folders;
  std::filesystem::path stateFile;
};

// The first half of a run: presets missing and never delivered are written
// (never through a link: a link at the target, even a dangling one, counts
// as present) and the new state is worked out. Nothing is flushed to the
// disk or recorded yet; the new files are there for a listing at once.
FactoryPresetDelivery DeliverFactoryPresets(const std::filesystem::path& root, const std::filesystem::path& stateFile,
                                            const FactoryPresetRow* rows, size_t count);
// The second half: the new files and their folders are flushed to the disk
// (nothing else is), and only then is the state file rewritten (through a
// temporary file), so a preset recorded as delivered is whole on the disk.
// When they cannot be flushed, nothing is recorded (logged) and the next
// run works from the previous record. One log line reports the counts.
void RecordFactoryPresets(const FactoryPresetDelivery& delivery);

// Both halves on the calling thread.
FactoryPresetCounts FactoryPresets(const std::filesystem::path& root, const std::filesystem::path& stateFile,
                                   const FactoryPresetRow* rows, size_t count);
// The embedded table against the root with the state file in the user data folder.
FactoryPresetCounts FactoryPresets(const std::filesystem::path& root);
// The embedded table once per process (other callers wait for the first
// half): the presets are written on the calling thread, then flushed and
// recorded on a thread of their own (FactoryPresetInstaller).
void InstallFactoryPresetsOnce(const std::filesystem::path& root);

inline constexpr const char* kFactoryPresetStateFile = "factory-presets.json";

} // namespace odl
