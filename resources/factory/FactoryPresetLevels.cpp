// Measures the "Patch Volume" of every factory preset and writes
// resources/factory/levels.tsv (path, tab, dB):
//
//   odl_factory_preset_levels <levels.tsv>
//
// plays one note of every preset in its register and brings its peak to a
// common level in 0.5 dB steps. The levels are kept in the repository so that
// building renders nothing and every build embeds the same bytes; measure
// again after changing the design or the engine's loudness.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FactoryPresetValues.h"
#include "FactorySoundDesign.h"
#include "core/Ondrel.h"
#include "core/ParamIndex.h"
#include "platform/IPlugTimer.h"

using odl::factory::DesignedPreset;

namespace
{
constexpr double kSampleRate = 48000.0;
// The level one note of a preset peaks at.
constexpr double kTargetPeak = 0.3;

std::unique_ptr<odl::Ondrel> MakePlug()
{
  auto p = std::make_unique<odl::Ondrel>(iplug::InstanceInfo{});
  p->SetSampleRate(kSampleRate);
  return p;
}

// Peak of one note at the register, held for 1.6 s and released for 0.6 s.
double RenderPeak(const std::vector<double>& values, int note)
{
  auto plug = MakePlug();
  for (int i = 0; i < odl::kNumSynthParams; ++i)
    plug->GetParam(i)->SetNormalized(values[static_cast<size_t>(i)]);
  plug->OnReset();
  std::vector<double> l(256), r(256);
  double* outs[2] = {l.data(), r.data()};
  double peak = 0.0;
  const int blocks = static_cast<int>(2.2 * kSampleRate / 256);
  const int release = static_cast<int>(1.6 * kSampleRate / 256);
  iplug::IMidiMsg on;
  on.MakeNoteOnMsg(note, 100, 0);
  plug->ProcessMidiMsg(on);
  for (int b = 0; b < blocks; ++b)
  {
    if (b == release)
    {
      iplug::IMidiMsg off;
      off.MakeNoteOffMsg(note, 0);
      plug->ProcessMidiMsg(off);
    }
    plug->ProcessBlock(nullptr, outs, 256);
    plug->ClearOutgoingMidi();
    for (int i = 0; i < 256; ++i)
      peak = std::max({peak, std::fabs(l[static_cast<size_t>(i)]), std::fabs(r[static_cast<size_t>(i)])});
  }
  return peak;
}

int Measure(const char* file)
{
  const std::vector<DesignedPreset> presets = odl::factory::DesignFactoryPresets();
  auto plug = MakePlug();
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << "# Patch Volume (dB) of each factory preset, measured by odl_factory_preset_levels\n";
  for (const DesignedPreset& preset : presets)
  {
    const std::vector<double> n = odl::factory::NormalizedValues(*plug, preset.patch);
    const double peak = RenderPeak(n, preset.note);
    double db = peak > 0.0 ? 20.0 * std::log10(kTargetPeak / peak) : 0.0;
    db = std::clamp(std::round(db * 2.0) / 2.0, -12.0, 12.0);
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f", db);
    out << preset.path << '\t' << text << '\n';
    std::printf("%-44s note %3d peak %.4f volume %+5.1f dB\n", preset.path.c_str(), preset.note, peak, db);
  }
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
  if (argc != 2)
  {
    std::fprintf(stderr, "usage: odl_factory_preset_levels <levels.tsv>\n");
    return 2;
  }
  return Measure(argv[1]);
}
