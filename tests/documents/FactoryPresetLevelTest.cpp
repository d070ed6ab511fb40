// The factory presets as a musician first tries them, at the default
// settings: a chord in the register (one note for a Solo or Unison sound)
// with the preset's effects. None peaks above -1 dBFS, their loudness lies
// close together, and the levels in the table are those its tool measures.

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/Ondrel.h"
#include "documents/FactoryPresets.h"
#include "support/ScopedTimerFactory.h"
#include "resources/factory/PresetAudition.h"

namespace odl::test
{
namespace
{

using factory::AuditionResult;

// Every preset of the table, each in a new plug-in object, over a few threads.
std::vector<AuditionResult> AuditionEveryPreset()
{
  ScopedTimerFactory manual(ScopedTimerFactory::Manual());
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  return factory::AuditionFactoryPresets(threads);
}

std::string Describe(const AuditionResult& a)
{
  std::ostringstream s;
  s << a.path << " (" << (a.chord ? "chord" : "note") << ", " << a.loudnessLufs << " LUFS, " << a.samplePeakDb
    << " dBFS, " << a.truePeakDb << " dBTP at " << a.volumeDb << " dB)";
  return s.str();
}

TEST(FactoryPresetLevels, NoClippingComparableLoudnessAndLevelsAsMeasured)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The check is about numbers, which the sanitizers do not change, and under
  // them playing 368 presets for 4 s each takes minutes; FactoryPresetSound
  // plays every preset there, and the test below plays the audition.
  GTEST_SKIP() << "measured in the builds without sanitizers";
#endif
  const std::vector<AuditionResult> heard = AuditionEveryPreset();
  ASSERT_EQ(heard.size(), 368u);

  for (const AuditionResult& a : heard)
  {
    ASSERT_TRUE(std::isfinite(a.loudnessLufs)) << Describe(a) << " is silent";
    EXPECT_LE(a.samplePeakDb, -1.0) << Describe(a);
    EXPECT_LE(a.truePeakDb, -1.0) << Describe(a);
  }

  std::vector<const AuditionResult*> byLoudness;
  for (const AuditionResult& a : heard)
    byLoudness.push_back(&a);
  std::sort(byLoudness.begin(), byLoudness.end(),
            [](const AuditionResult* x, const AuditionResult* y) { return x->loudnessLufs < y->loudnessLufs; });
  const AuditionResult& quietest = *byLoudness.front();
  const AuditionResult& loudest = *byLoudness.back();
  EXPECT_LE(loudest.loudnessLufs - quietest.loudnessLufs, 14.0)
      << "from " << Describe(quietest) << " to " << Describe(loudest);
  // The middle 80 %: a tenth of the set left out at either end.
  const size_t tenth = byLoudness.size() / 10;
  const AuditionResult& low = *byLoudness[tenth];
  const AuditionResult& high = *byLoudness[byLoudness.size() - 1 - tenth];
  EXPECT_LE(high.loudnessLufs - low.loudnessLufs, 6.0) << "from " << Describe(low) << " to " << Describe(high);

  // A changed sound or engine needs the levels measured again: each level is
  // the one the tool's rule gives for this audition, give or take a step of
  // the parameter (the tool measures at 0 dB, and the loudness's absolute
  // gate leaves out a little more or less of a tail at another level; the
  // document keeps the level to six decimals of its normalized value).
  for (const AuditionResult& a : heard)
    EXPECT_NEAR(factory::LevelForAudition(a).volumeDb, a.volumeDb, factory::kPatchVolumeStepDb + 0.01)
        << Describe(a) << ": measure the levels again with odl_factory_preset_levels";
}

TEST(FactoryPresetLevels, AnAuditionMeasuresTheSameEveryTime)
{
  // A Solo preset plays one note, a Poly one a chord; a new object measures a
  // row exactly as an earlier one did, also for a sound of noise.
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
      a = factory::AuditionFactoryPreset(plug, row);
    }
    EXPECT_EQ(heard[0].chord, std::string(path).rfind("Bass/", 0) != 0) << path;
    EXPECT_EQ(heard[0].loudnessLufs, heard[1].loudnessLufs) << path;
    EXPECT_EQ(heard[0].truePeakDb, heard[1].truePeakDb) << path;
    EXPECT_LE(heard[0].truePeakDb, -1.0) << path;
  }
}

} // namespace
} // namespace odl::test
