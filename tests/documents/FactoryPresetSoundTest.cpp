// Every factory preset loads and sounds: one note in its register is finite,
// audible, below full scale and free of a DC offset.

#include <cmath>

#include "DocumentTestSupport.h"
#include "documents/DocumentApplier.h"
#include "documents/FactoryPresets.h"
#include "resources/factory/FactorySoundDesign.h"

namespace odl::test
{
namespace
{

// Each parameter is one folder name, matched against the part of a preset path before its first
// slash, so the suite runs once per folder.
class FactoryPresetSound : public ::testing::TestWithParam<std::string>
{
};

TEST_P(FactoryPresetSound, EveryPresetOfTheFolderPlays)
{
  int presets = 0;
  auto plug = DocumentOndrel::Make();
  for (size_t i = 0; i < kFactoryPresetCount; ++i)
  {
    const std::string path = kFactoryPresetTable[i].path;
    // Presets of other folders are skipped; one plug instance serves every preset of this folder
    // in table order.
    if (path.substr(0, path.find('/')) != GetParam())
      continue;
    ++presets;
    nlohmann::json values = nlohmann::json::object();
    LoadPatchDocument(*plug, nlohmann::json::parse(kFactoryPresetTable[i].document), values);
    std::vector<double> l, r;
    plug->Render(4800, l, r); // the load's fade
    plug->OnReset();          // no tail of the previous preset
    const int note = factory::PresetRegister(path);
    plug->Note(true, note);
    double sum = 0.0, sumSq = 0.0, peak = 0.0;
    size_t n = 0;
    // 36 blocks of 1920 frames: the note is released before block 24, after 46080 frames, and
    // 23040 more frames cover the release.
    for (int block = 0; block < 36; ++block) // 0.96 s held, 0.48 s released
    {
      if (block == 24)
        plug->Note(false, note);
      plug->Render(1920, l, r);
      for (size_t k = 0; k < l.size(); ++k)
      {
        for (double x : {l[k], r[k]})
        {
          ASSERT_TRUE(std::isfinite(x)) << path;
          sum += x;
          sumSq += x * x;
          peak = std::max(peak, std::fabs(x));
          // n counts both channels, so one preset gives 2 × 69120 = 138240 samples.
          ++n;
        }
      }
    }
    const double mean = sum / static_cast<double>(n);
    const double rms = std::sqrt(sumSq / static_cast<double>(n));
    // 2e-3 RMS is about -54 dBFS.
    EXPECT_GT(rms, 2e-3) << path << " is (nearly) silent";
    EXPECT_LT(peak, 0.9) << path << " clips";
    // The DC limit scales with the sound's own level: at an RMS of 0.1 the mean must stay under
    // 0.002.
    EXPECT_LT(std::fabs(mean), 0.02 * rms) << path << " carries DC";
  }
  // Fails a folder name that matches no preset, which would otherwise pass without playing
  // anything.
  EXPECT_GT(presets, 0);
}

INSTANTIATE_TEST_SUITE_P(Folders, FactoryPresetSound,
                         ::testing::Values("- Ada Voss", "- Bruno Keel", "- Celia Marr", "Bass", "Brass & Poly",
                                           "Keyboard", "Lead", "Mallet & Bell", "Pad & Strings", "SE & Percussions",
                                           "Woodwinds"),
                         [](const ::testing::TestParamInfo<std::string>& info)
                         {
                           // Test names keep only letters and digits: "- Ada Voss" becomes
                           // "AdaVoss" and "SE & Percussions" becomes "SEPercussions".
                           std::string name;
                           for (char c : info.param)
                             if (std::isalnum(static_cast<unsigned char>(c)))
                               name += c;
                           return name;
                         });

} // namespace
} // namespace odl::test
