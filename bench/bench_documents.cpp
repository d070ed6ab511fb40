// Patch documents and the preset library.
// - BM_ScanLibrary: a full scan (each file read and parsed for its key mode)
//   of a library of 2,000 patch files in 20 folders, target under 200 ms;
//   and, as the baseline of the refresh below, of 20,000 in 100 folders,
//   which every listing once cost the UI thread.
// - BM_RefreshWarmLibrary20000: what a refresh costs the library's own
//   thread (PresetLibraryWorker) once the library was scanned: 20,000 files
//   in 100 folders walked and told unchanged by their stamps; target under
//   200 ms.
// - BM_MenuOpening20000: what opening a menu costs the UI thread with that
//   library unchanged (the refresh request and an idle tick); target under
//   1 ms.
// - BM_ChangedListingToThePage20000: the UI thread sending the listing of
//   those 20,000 files to the page once it changed (in script calls of at
//   most 262,144 characters); target under 20 ms.
// - BM_NewPageState20000: what handing a page just loaded its whole state
//   costs the UI thread (the page's "RequestInit": the parameters' description
//   and values, the kept editor state, the listing of those 20,000 files, the
//   preferences and MIDI settings); target under 50 ms.
// - BM_LoadAndApply: one library file read, checked and applied to the
//   instrument as a whole patch (the "loadPatch" work); target under 5 ms.
// - BM_InstallFactoryPresets: the factory presets' installation on the
//   calling thread, the UI thread at the library's first listing: the 368
//   documents written into an empty folder (their flush and record, on the
//   installer's own thread, are not timed); target under 1 s.
// The files are factory presets, so their size is that of real documents.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "core/FileAccess.h"
#include "core/MsgTag.h"
#include "core/Ondrel.h"
#include "core/OperationReply.h"
#include "documents/DocumentApplier.h"
#include "documents/FactoryPresetInstaller.h"
#include "documents/FactoryPresets.h"
#include "documents/PatchDocument.h"
#include "documents/PresetLibrary.h"
#include "documents/PresetLibraryCache.h"
#include "documents/PresetLibraryWorker.h"
#include "platform/IPlugTimer.h"
#include "tests/support/PrivateUserFolders.h"

namespace fs = std::filesystem;

namespace
{

constexpr int kLibraryFiles = 2000;
constexpr int kLargeLibraryFiles = 20000;

// Writes `files` factory documents into `folders` folders under the root.
void WriteLibrary(const fs::path& root, int files, int folders, const char* folderName)
{
  for (int i = 0; i < files; ++i)
  {
    const odl::FactoryPresetRow& row = odl::kFactoryPresetTable[static_cast<size_t>(i) % odl::kFactoryPresetCount];
    const fs::path file = root / (folderName + std::to_string(i % folders)) / (std::to_string(i) + ".onp");
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << row.document;
  }
}

// A library of kLibraryFiles documents in 20 folders, in a folder of the
// program's private ones (bench/BenchMain.cpp), which go at its end.
const fs::path& Library()
{
  static const fs::path folder = odl::test::MakePrivateFolder("odl-bench");
  static const bool written = (WriteLibrary(folder, kLibraryFiles, 20, "Folder "), true);
  (void)written;
  return folder;
}

// A home whose preset library holds kLargeLibraryFiles documents in 100
// folders; HOME and the settings folder point there for the rest of the
// program.
const fs::path& LargeLibraryHome()
{
  static const fs::path home = odl::test::MakePrivateFolder("odl-bench");
  static const bool written = [&]
  {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    WriteLibrary(home / "Documents" / "Ondrel", kLargeLibraryFiles, 100, "Bank ");
    return true;
  }();
  (void)written;
  return home;
}

// A plug-in object ticked by hand whose page holds the large library's listing.
std::unique_ptr<odl::Ondrel> ListedInstance()
{
  LargeLibraryHome();
  iplug::IPlugAPIBase::SetTimerFactory([](iplug::Timer::Callback cb, int ms)
                                       { return iplug::Timer::CreateManual(std::move(cb), ms); });
  auto plug = std::make_unique<odl::Ondrel>(iplug::InstanceInfo{});
  odl::SendPresetLibraryToNewPage(*plug);
  while (!plug->GetPresetLibraryWorker().Latest())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  plug->OnIdle();
  return plug;
}

void RefreshRequest(odl::Ondrel& plug)
{
  static const std::string kAction = R"({"operation":"refreshLibrary"})";
  plug.OnMessage(odl::kMsgTagPresetAction, -1, static_cast<int>(kAction.size()), kAction.data());
}

void BM_RefreshWarmLibrary20000(benchmark::State& state)
{
  const fs::path root = LargeLibraryHome() / "Documents" / "Ondrel";
  const std::atomic<bool> stop{false};
  odl::PresetLibraryCache::Shared().Scan(root, stop);
  size_t entries = 0;
  for (auto _ : state)
  {
    const std::shared_ptr<const nlohmann::json> listing = odl::PresetLibraryCache::Shared().Scan(root, stop);
    entries = listing->size();
    benchmark::DoNotOptimize(listing);
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_RefreshWarmLibrary20000)->Unit(benchmark::kMillisecond);

// The CPU column is the UI thread's; the library's thread rescans meanwhile.
void BM_MenuOpening20000(benchmark::State& state)
{
  auto plug = ListedInstance();
  for (auto _ : state)
  {
    RefreshRequest(*plug);
    plug->OnIdle();
  }
  state.counters["sent"] = static_cast<double>(plug->GetPresetLibraryWorker().PageHolds());
}
BENCHMARK(BM_MenuOpening20000)->Unit(benchmark::kMicrosecond);

void BM_ChangedListingToThePage20000(benchmark::State& state)
{
  auto plug = ListedInstance();
  odl::PresetLibraryWorker& worker = plug->GetPresetLibraryWorker();
  size_t bytes = 0;
  for (const std::string& piece : worker.Latest()->pieces)
    bytes += piece.size();
  for (auto _ : state)
  {
    worker.SetPageHolds(0); // as if the listing had changed
    odl::DeliverPresetLibrary(*plug);
  }
  state.counters["listing_bytes"] = static_cast<double>(bytes);
  state.counters["pieces"] = static_cast<double>(worker.Latest()->pieces.size());
}
BENCHMARK(BM_ChangedListingToThePage20000)->Unit(benchmark::kMillisecond);

// The CPU column is the UI thread's; the library's thread rescans meanwhile.
void BM_NewPageState20000(benchmark::State& state)
{
  auto plug = ListedInstance();
  for (auto _ : state)
    plug->OnMessage(odl::kMsgTagRequestInit, -1, 0, nullptr);
  state.counters["pieces"] = static_cast<double>(plug->GetPresetLibraryWorker().Latest()->pieces.size());
}
BENCHMARK(BM_NewPageState20000)->Unit(benchmark::kMillisecond);

// Argument: the library's size, kLibraryFiles or kLargeLibraryFiles.
void BM_ScanLibrary(benchmark::State& state)
{
  const fs::path root = state.range(0) == kLargeLibraryFiles ? LargeLibraryHome() / "Documents" / "Ondrel" : Library();
  size_t entries = 0;
  for (auto _ : state)
  {
    nlohmann::json message = odl::BuildPresetLibraryMessage(root);
    entries = message["patches"].size();
    benchmark::DoNotOptimize(message);
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_ScanLibrary)->Unit(benchmark::kMillisecond)->Arg(kLibraryFiles)->Arg(kLargeLibraryFiles);

void BM_LoadAndApply(benchmark::State& state)
{
  iplug::IPlugAPIBase::SetTimerFactory([](iplug::Timer::Callback cb, int ms)
                                       { return iplug::Timer::CreateManual(std::move(cb), ms); });
  auto plug = std::make_unique<odl::Ondrel>(iplug::InstanceInfo{});
  plug->SetSampleRate(48000.0);
  plug->OnReset();
  const fs::path file = Library() / "Folder 3" / "3.onp";
  for (auto _ : state)
  {
    nlohmann::json doc;
    std::string error;
    if (!odl::ReadJsonFile(file, doc, error) || !odl::IsPatchDocument(doc))
      state.SkipWithError("unreadable document");
    nlohmann::json values = nlohmann::json::object();
    odl::LoadPatchDocument(*plug, doc, values);
    benchmark::DoNotOptimize(values);
  }
}
BENCHMARK(BM_LoadAndApply)->Unit(benchmark::kMicrosecond);

// Each installation into a folder of its own; the installer's thread, and
// the folder's removal, run while the clock is stopped.
void BM_InstallFactoryPresets(benchmark::State& state)
{
  const fs::path base = odl::test::MakePrivateFolder("odl-bench");
  int copied = 0;
  for (auto _ : state)
  {
    const fs::path root = base / "Documents";
    odl::FactoryPresetInstaller installer;
    copied =
        installer.Start(root, base / "factory-presets.json", odl::kFactoryPresetTable, odl::kFactoryPresetCount).copied;
    state.PauseTiming();
    installer.Wait();
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::remove(base / "factory-presets.json", ec);
    state.ResumeTiming();
  }
  state.counters["copied"] = copied;
  std::error_code ec;
  fs::remove_all(base, ec);
}
BENCHMARK(BM_InstallFactoryPresets)->Unit(benchmark::kMillisecond);

} // namespace
