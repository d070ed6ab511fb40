// The factory presets as a musician first tries them, at the default
// settings, after each of the playing histories (PresetAudition): the chord
// C3 E3 G3 C4 (one note for a Solo or Unison sound) with the preset's
// effects. None peaks above -1 dBFS in any history, each level and each row
// of levels.tsv is what odl_factory_preset_levels measures, and the loudness
// of the set lies close together.
//
// Playing every preset after every history takes some 15 minutes of one
// processor, so the rows are measured in parts of two groups each, each part
// a test of its own (and a test command's entry with its own time limit);
// the loudness of the whole set is read from levels.tsv, whose figures the
// parts hold to what they measure.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/Ondrel.h"
#include "documents/FactoryPresets.h"
#include "resources/factory/PresetAudition.h"
#include "support/ScopedTimerFactory.h"
#include "tests/support/CaseName.h"

namespace odl::test
{
namespace
{

using factory::AuditionResult;
using factory::LevelsRowFields;

// A measured figure in levels.tsv may lie this far from what the audition
// measures now (it is written with two decimals); the set's loudness range
// is checked with twice that to spare.
constexpr double kFigureToleranceDb = 0.05;

std::string Describe(const AuditionResult& a, double volumeDb)
{
  std::ostringstream s;
  s << a.path << " (" << (a.chord ? "chord" : "note") << ", " << a.loudnessLufs + volumeDb << " LUFS, "
    << a.samplePeakDb + volumeDb << " dBFS, " << a.truePeakDb + volumeDb << " dBTP at " << volumeDb << " dB)";
  return s.str();
}

// The rows of levels.tsv, in its order.
std::vector<LevelsRowFields> ReadLevelsTable()
{
  std::vector<LevelsRowFields> rows;
  std::ifstream in(ODL_FACTORY_LEVELS, std::ios::binary);
  for (std::string line; std::getline(in, line);)
  {
    LevelsRowFields row;
    if (factory::ParseLevelsRow(line, row))
      rows.push_back(row);
  }
  return rows;
}

struct RowRange
{
  size_t first, end;
};

void PrintTo(const RowRange& r, std::ostream* os)
{
  *os << r.first << ".." << r.end;
}

// Two groups of kPresetsPerObject rows each: the parts start where groups do,
// so every part measures its rows as the tool does.
std::vector<RowRange> Parts()
{
  std::vector<RowRange> parts;
  const size_t size = 2 * factory::kPresetsPerObject;
  for (size_t first = 0; first < kFactoryPresetCount; first += size)
    parts.push_back({first, std::min(kFactoryPresetCount, first + size)});
  return parts;
}

class FactoryPresetRows : public ::testing::TestWithParam<RowRange>
{
};

TEST_P(FactoryPresetRows, StayBelowTheCeilingInEveryHistoryAtTheLevelsTheToolMeasures)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The check is about numbers, which the sanitizers do not change, and under
  // them playing every preset after every history takes hours;
  // FactoryPresetSound plays every preset there, and AnAuditionMeasuresTheSameEveryTime
  // plays the audition.
  GTEST_SKIP() << "measured in the builds without sanitizers";
#endif
  const RowRange range = GetParam();
  std::vector<AuditionResult> heard;
  {
    ScopedTimerFactory manual(ScopedTimerFactory::Manual());
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    heard = factory::AuditionFactoryPresets(threads, range.first, range.end);
  }
  const std::vector<LevelsRowFields> table = ReadLevelsTable();
  ASSERT_EQ(table.size(), kFactoryPresetCount) << ODL_FACTORY_LEVELS;

  for (size_t i = 0; i < heard.size(); ++i)
  {
    const AuditionResult& a = heard[i];
    ASSERT_EQ(a.histories.size(), static_cast<size_t>(factory::kHistoryCount));
    ASSERT_TRUE(std::isfinite(a.loudnessLufs)) << a.path << " is silent";
    const double v = a.volumeDb; // as the embedded document holds it
    for (int h = 0; h < factory::kHistoryCount; ++h)
    {
      const factory::HistoryFigures& f = a.histories[static_cast<size_t>(h)];
      EXPECT_LE(f.samplePeakDb + v, -1.0) << Describe(a, v) << " after history " << h;
      EXPECT_LE(f.truePeakDb + v, -1.0) << Describe(a, v) << " after history " << h;
    }

    // A changed sound or engine needs the levels measured again.
    const factory::PresetLevel level = factory::LevelForAudition(a);
    EXPECT_NEAR(v, level.volumeDb, 1e-3) << Describe(a, v)
                                         << ": measure the levels again with odl_factory_preset_levels";
    const LevelsRowFields& row = table[range.first + i];
    LevelsRowFields measured;
    ASSERT_TRUE(factory::ParseLevelsRow(factory::LevelsRow(a, level), measured));
    EXPECT_EQ(row.path, measured.path);
    EXPECT_EQ(row.volumeDb, measured.volumeDb) << a.path;
    EXPECT_EQ(row.kind, measured.kind) << a.path;
    EXPECT_EQ(row.limit, measured.limit) << a.path;
    EXPECT_NEAR(row.loudnessLufs, measured.loudnessLufs, kFigureToleranceDb) << a.path;
    EXPECT_NEAR(row.samplePeakDb, measured.samplePeakDb, kFigureToleranceDb) << a.path;
    EXPECT_NEAR(row.truePeakDb, measured.truePeakDb, kFigureToleranceDb) << a.path;
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, FactoryPresetRows, ::testing::ValuesIn(Parts()),
                         [](const auto& info) { return CaseName("Rows", info.param.first, info.param.end - 1); });

TEST(FactoryPresetLevels, LoudnessOfTheSetLiesCloseTogether)
{
  const std::vector<LevelsRowFields> table = ReadLevelsTable();
  ASSERT_EQ(table.size(), kFactoryPresetCount) << ODL_FACTORY_LEVELS;
  std::vector<const LevelsRowFields*> byLoudness;
  for (size_t i = 0; i < table.size(); ++i)
  {
    EXPECT_EQ(table[i].path, kFactoryPresetTable[i].path) << "levels.tsv follows the table's order";
    byLoudness.push_back(&table[i]);
  }
  std::sort(byLoudness.begin(), byLoudness.end(),
            [](const LevelsRowFields* x, const LevelsRowFields* y) { return x->loudnessLufs < y->loudnessLufs; });
  auto describe = [](const LevelsRowFields* r)
  {
    std::ostringstream s;
    s << r->path << " (" << r->loudnessLufs << " LUFS at " << r->volumeDb << " dB)";
    return s.str();
  };
  const LevelsRowFields* quietest = byLoudness.front();
  const LevelsRowFields* loudest = byLoudness.back();
  EXPECT_LE(loudest->loudnessLufs - quietest->loudnessLufs + 2 * kFigureToleranceDb, factory::kLoudnessRangeLu)
      << "from " << describe(quietest) << " to " << describe(loudest);
  // The middle 80 %: a tenth of the set left out at either end.
  const size_t tenth = byLoudness.size() / 10;
  const LevelsRowFields* low = byLoudness[tenth];
  const LevelsRowFields* high = byLoudness[byLoudness.size() - 1 - tenth];
  EXPECT_LE(high->loudnessLufs - low->loudnessLufs + 2 * kFigureToleranceDb, factory::kMiddleLoudnessRangeLu)
      << "from " << describe(low) << " to " << describe(high);
}

TEST(FactoryPresetLevels, AnAuditionMeasuresTheSameEveryTime)
{
  // A Solo preset plays one note, a Poly one the chord; a new object measures
  // a row after the same histories exactly as an earlier one did, also for a
  // sound of noise.
  ScopedTimerFactory manual(ScopedTimerFactory::Manual());
  for (const char* path : {"Bass/Acid Line.onp", "SE & Percussions/Snare Noise.onp"})
  {
    size_t row = 0;
    while (row < kFactoryPresetCount && std::string(kFactoryPresetTable[row].path) != path)
      ++row;
    ASSERT_LT(row, kFactoryPresetCount) << path;
    AuditionResult heard[2];
    for (AuditionResult& a : heard)
    {
      Ondrel plug{iplug::InstanceInfo{}};
      plug.SetSampleRate(factory::kAuditionSampleRate);
      plug.OnReset();
      a = factory::AuditionFactoryPreset(plug, row, 2); // a new instance, and after an earlier phrase
    }
    EXPECT_EQ(heard[0].chord, std::string(path).rfind("Bass/", 0) != 0) << path;
    ASSERT_EQ(heard[0].histories.size(), 2u);
    ASSERT_EQ(heard[1].histories.size(), 2u);
    for (size_t h = 0; h < 2; ++h)
    {
      EXPECT_EQ(heard[0].histories[h].loudnessLufs, heard[1].histories[h].loudnessLufs) << path;
      EXPECT_EQ(heard[0].histories[h].truePeakDb, heard[1].histories[h].truePeakDb) << path;
    }
    EXPECT_EQ(heard[0].loudnessLufs, heard[1].loudnessLufs) << path;
    EXPECT_LE(heard[0].truePeakDb + heard[0].volumeDb, -1.0) << path;
  }
}

} // namespace
} // namespace odl::test
