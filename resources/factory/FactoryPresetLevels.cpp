// Measures the "Patch Volume" of every factory preset and writes
// resources/factory/levels.tsv:
//
//   odl_factory_preset_levels <levels.tsv> [threads]
//
// Every preset of the embedded table (the current sound design) is loaded
// and played as PresetAudition describes (the chord C3 E3 G3 C4, or one note
// for a Solo or Unison sound, with its effects, after each of the playing
// histories) at 0 dB, and gets the level that brings the loudness of its
// auditions to the common target, lowered where its highest true peak in
// any history would pass the ceiling. Each row (PresetAudition's LevelsRow)
// holds the path, a tab and the level in dB (all the generator reads), then
// the figures at that level and what limited it. The summary shows the
// loudness spread and the peaks at the levels the table held before and at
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
// -1 dB and the median of each folder, with each preset at volumesDb.
// Returns whether the spread keeps to the targets.
bool PrintSummary(const char* title, const std::vector<AuditionResult>& presets, const std::vector<double>& volumesDb)
{
  std::vector<double> sorted;
  long overSample = 0, overTrue = 0;
  double highest = -1e9;
  std::map<std::string, std::vector<double>> folders;
  for (size_t i = 0; i < presets.size(); ++i)
  {
    const AuditionResult& a = presets[i];
    const double v = volumesDb[i];
    sorted.push_back(a.loudnessLufs + v);
    folders[Folder(a.path)].push_back(a.loudnessLufs + v);
    overSample += a.samplePeakDb + v > -1.0;
    overTrue += a.truePeakDb + v > -1.0;
    highest = std::max(highest, a.truePeakDb + v);
  }
  std::sort(sorted.begin(), sorted.end());
  const size_t cut = sorted.size() / 10;
  const double spread = sorted.back() - sorted.front();
  const double middle = sorted[sorted.size() - 1 - cut] - sorted[cut];
  std::printf("%s: loudness %.1f .. %.1f LUFS, spread %.1f LU, middle 80 %% %.1f LU; in any history above -1 dBFS "
              "%ld, above -1 dBTP %ld, highest true peak %.2f dBTP\n",
              title, sorted.front(), sorted.back(), spread, middle, overSample, overTrue, highest);
  for (auto& [folder, values] : folders)
  {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    std::printf("  %-18s median %6.1f LUFS (%5.1f .. %5.1f)\n", folder.c_str(), median, values.front(), values.back());
  }
  return spread <= odl::factory::kLoudnessRangeLu && middle <= odl::factory::kMiddleLoudnessRangeLu;
}

int Measure(const char* file, unsigned threads)
{
  const std::vector<AuditionResult> heard = odl::factory::AuditionFactoryPresets(threads);
  std::vector<double> before, after;
  std::ostringstream out;
  out << "# Patch Volume (dB) of each factory preset, measured by odl_factory_preset_levels; then its audition at\n"
      << "# that level over all the playing histories: chord or note, loudness (LUFS), highest sample peak\n"
      << "# (dBFS), highest true peak (dBTP), what limited it\n";
  int failures = 0;
  for (const AuditionResult& a : heard)
  {
    const PresetLevel level = odl::factory::LevelForAudition(a);
    before.push_back(a.volumeDb);
    after.push_back(level.volumeDb);
    out << odl::factory::LevelsRow(a, level) << '\n';
    const double v = level.volumeDb;
    std::printf("%-44s %-5s %+5.1f dB (was %+5.1f)  %6.2f LUFS  peak %6.2f dBFS %6.2f dBTP (history %d)  %s\n",
                a.path.c_str(), a.chord ? "chord" : "note", v, a.volumeDb, a.loudnessLufs + v, a.samplePeakDb + v,
                a.truePeakDb + v, a.peakHistory, level.ceilingWins ? "ceiling" : (level.rangeLimits ? "range" : ""));
    if (!std::isfinite(a.loudnessLufs) || a.truePeakDb + v > odl::factory::kTruePeakCeilingDbtp)
    {
      std::fprintf(stderr, "%s: silent, or above the peak ceiling even at the lowest level\n", a.path.c_str());
      ++failures;
    }
  }
  PrintSummary("before", heard, before);
  if (!PrintSummary("after", heard, after))
    std::fprintf(stderr, "the loudness of the set spreads wider than %.0f LU, or its middle 80 %% wider than %.0f LU\n",
                 odl::factory::kLoudnessRangeLu, odl::factory::kMiddleLoudnessRangeLu);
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
