// Measures the "Patch Volume" of every factory preset and writes
// resources/factory/levels.tsv:
//
//   odl_factory_preset_levels <levels.tsv> [threads]
//
// Every preset of the embedded table (the current sound design, at the levels
// the table was built with) is loaded and played as PresetAudition describes
// (a chord, or one note for a Solo or Unison sound, with its effects), and
// gets the level that brings its K-weighted loudness to the common target,
// lowered where its true peak would pass the ceiling; measured at 0 dB, then
// played again at the new level. Each row holds the path,
// a tab and the level in dB (all the generator reads), then what the audition
// measures at that level: "chord" or "note", loudness (LUFS), sample peak
// (dBFS), true peak (dBTP), and "ceiling" where the ceiling kept the preset
// below the target or "range" where the parameter's range did. The summary
// shows the loudness spread and the peaks at the table's levels before and at
// the new ones.
//
// The levels are kept in the repository so that building renders nothing and
// every build embeds the same bytes; measure again after changing the design
// or the engine's sound (CONTRIBUTING, "Factory presets"), then build: a
// second run gives the same table.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PresetAudition.h"
#include "platform/IPlugTimer.h"

using odl::factory::AuditionResult;
using odl::factory::PresetLevel;

namespace
{
std::string Folder(const std::string& path)
{
  return path.substr(0, path.find('/'));
}

// Loudness spread of the whole set and of its middle 80 %, the peaks over
// -1 dB and the median of each folder.
void PrintSummary(const char* title, const std::vector<AuditionResult>& presets)
{
  std::vector<double> sorted;
  for (const AuditionResult& a : presets)
    sorted.push_back(a.loudnessLufs);
  std::sort(sorted.begin(), sorted.end());
  const size_t cut = sorted.size() / 10;
  long overSample = 0, overTrue = 0;
  double highest = -1e9;
  for (const AuditionResult& a : presets)
  {
    overSample += a.samplePeakDb > -1.0;
    overTrue += a.truePeakDb > -1.0;
    highest = std::max(highest, a.samplePeakDb);
  }
  std::printf("%s: loudness %.1f .. %.1f LUFS, spread %.1f LU, middle 80 %% %.1f LU; above -1 dBFS %ld, above -1 "
              "dBTP %ld, highest sample peak %.1f dBFS\n",
              title, sorted.front(), sorted.back(), sorted.back() - sorted.front(),
              sorted[sorted.size() - 1 - cut] - sorted[cut], overSample, overTrue, highest);
  std::map<std::string, std::vector<double>> folders;
  for (const AuditionResult& a : presets)
    folders[Folder(a.path)].push_back(a.loudnessLufs);
  for (auto& [folder, values] : folders)
  {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    std::printf("  %-18s median %6.1f LUFS (%5.1f .. %5.1f)\n", folder.c_str(), median, values.front(), values.back());
  }
}

std::string Number(double v)
{
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f", v);
  return text;
}

int Measure(const char* file, unsigned threads)
{
  const std::vector<AuditionResult> before = odl::factory::AuditionFactoryPresets(threads);
  const std::vector<AuditionResult> atUnity =
      odl::factory::AuditionFactoryPresets(threads, std::vector<double>(before.size(), 0.0));
  std::vector<PresetLevel> levels;
  std::vector<double> volumes;
  for (const AuditionResult& a : atUnity)
  {
    levels.push_back(odl::factory::LevelForAudition(a));
    volumes.push_back(levels.back().volumeDb);
  }
  const std::vector<AuditionResult> after = odl::factory::AuditionFactoryPresets(threads, volumes);

  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << "# Patch Volume (dB) of each factory preset, measured by odl_factory_preset_levels; then its audition at\n"
      << "# that level: chord or note, loudness (LUFS), sample peak (dBFS), true peak (dBTP), what limited it\n";
  int failures = 0;
  for (size_t i = 0; i < after.size(); ++i)
  {
    const AuditionResult& a = after[i];
    const char* limit = levels[i].ceilingWins ? "ceiling" : (levels[i].rangeLimits ? "range" : "");
    out << a.path << '\t' << Number(a.volumeDb) << '\t' << (a.chord ? "chord" : "note") << '\t'
        << Number(a.loudnessLufs) << '\t' << Number(a.samplePeakDb) << '\t' << Number(a.truePeakDb)
        << (*limit ? "\t" : "") << limit << '\n';
    std::printf("%-44s %-5s %+5.1f dB  %6.1f LUFS  peak %5.1f dBFS %5.1f dBTP  %s\n", a.path.c_str(),
                a.chord ? "chord" : "note", a.volumeDb, a.loudnessLufs, a.samplePeakDb, a.truePeakDb, limit);
    if (!std::isfinite(a.loudnessLufs) || a.truePeakDb > odl::factory::kTruePeakCeilingDbtp)
    {
      std::fprintf(stderr, "%s: silent, or above the peak ceiling even at the lowest level\n", a.path.c_str());
      ++failures;
    }
  }
  PrintSummary("before", before);
  PrintSummary("after", after);
  if (failures)
    return 1;

  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  f << out.str();
  f.close();
  return f ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
  iplug::IPlugAPIBase::SetTimerFactory([](iplug::Timer::Callback cb, int ms)
                                       { return iplug::Timer::CreateManual(std::move(cb), ms); });
  if (argc < 2 || argc > 3)
  {
    std::fprintf(stderr, "usage: odl_factory_preset_levels <levels.tsv> [threads]\n");
    return 2;
  }
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  if (argc == 3)
    threads = static_cast<unsigned>(std::clamp(std::atoi(argv[2]), 1, 64));
  return Measure(argv[1], threads);
}
