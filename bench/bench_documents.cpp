// Patch documents and the preset library on the UI thread.
// - BM_ScanLibrary: listing a library of 2,000 patch files in 20 folders (each
//   file read and parsed for its key mode, as every listing does); target
//   under 200 ms.
// - BM_LoadAndApply: one library file read, checked and applied to the
//   instrument as a whole patch (the "loadPatch" work); target under 5 ms.
// The files are factory presets, so their size is that of real documents.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/FileAccess.h"
#include "core/Ondrel.h"
#include "documents/DocumentApplier.h"
#include "documents/FactoryPresets.h"
#include "documents/PatchDocument.h"
#include "documents/PresetLibrary.h"
#include "platform/IPlugTimer.h"

namespace fs = std::filesystem;

namespace
{

constexpr int kLibraryFiles = 2000;

// A library of kLibraryFiles documents in a fresh temporary folder, removed at exit.
const fs::path& Library()
{
  static const struct Holder
  {
    fs::path root;
    Holder()
    {
      char tmpl[] = "/tmp/odl-bench-lib-XXXXXX";
      if (!::mkdtemp(tmpl))
        std::abort();
      root = tmpl;
      for (int i = 0; i < kLibraryFiles; ++i)
      {
        const odl::FactoryPresetRow& row = odl::kFactoryPresetTable[static_cast<size_t>(i) % odl::kFactoryPresetCount];
        const fs::path file = root / ("Folder " + std::to_string(i % 20)) / (std::to_string(i) + ".onp");
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << row.document;
      }
    }
    ~Holder()
    {
      std::error_code ec;
      fs::remove_all(root, ec);
    }
  } holder;
  return holder.root;
}

void BM_ScanLibrary(benchmark::State& state)
{
  const fs::path& root = Library();
  size_t entries = 0;
  for (auto _ : state)
  {
    nlohmann::json message = odl::BuildPresetLibraryMessage(root);
    entries = message["patches"].size();
    benchmark::DoNotOptimize(message);
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_ScanLibrary)->Unit(benchmark::kMillisecond);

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

} // namespace
