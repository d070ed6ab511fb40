#pragma once
// FactoryPresetInstaller: one installation of the factory presets, shared
// between two threads. The calling thread (the host's UI thread, at the
// library's first listing) writes the missing presets, so the listing that
// follows shows them; a thread of the installer's own then flushes the new
// files and their folders to the disk and only after that records them in
// the state file (RecordFactoryPresets), so the UI thread never waits for the
// disk and a crash never leaves a preset recorded as delivered that is not
// whole on the disk. Wait and the destructor join that thread.
//
// Threads: Start, Wait and the destructor from one thread.

#include <cstddef>
#include <filesystem>
#include <thread>

#include "documents/FactoryPresets.h"

namespace odl
{

class FactoryPresetInstaller
{
public:
  FactoryPresetInstaller() = default;
  ~FactoryPresetInstaller();
  FactoryPresetInstaller(const FactoryPresetInstaller&) = delete;
  FactoryPresetInstaller& operator=(const FactoryPresetInstaller&) = delete;

  // Writes the missing presets now and leaves the flush and the record to
  // the installer's thread (to this one when no thread can be started).
  // A second Start waits for the first's record.
  FactoryPresetCounts Start(const std::filesystem::path& root, const std::filesystem::path& stateFile,
                            const FactoryPresetRow* rows, size_t count);
  // Returns once the record is written (or given up).
  void Wait();

private:
  std::thread mRecorder;
};

} // namespace odl
