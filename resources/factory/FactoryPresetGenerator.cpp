// Writes the embedded factory-preset table: every preset of the sound design
// as a patch document in the program's own file form, and the built-in
// initial patch, as a C++ source file. Run by the build:
//
//   odl_factory_preset_generator <output.cpp> <Init.onp> <levels.tsv>
//
// The parameter values come from the design in physical units, taken through
// each parameter's own shape and rounded to six decimals (enumerations keep
// their exact k/(n-1)). Each preset's "Patch Volume" comes from levels.tsv
// (path, tab, dB), which this program measures by rule when asked:
//
//   odl_factory_preset_generator --measure <levels.tsv>
//
// plays one note of every preset in its register and brings its peak to a
// common level in 0.5 dB steps. The levels are kept in the repository so that
// building renders nothing and every build embeds the same bytes; measure
// again after changing the design or the engine's loudness.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <locale>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FactorySoundDesign.h"
#include "core/Ondrel.h"
#include "core/ParamIndex.h"
#include "documents/DocumentKeys.h"
#include "platform/IPlugTimer.h"

using odl::factory::DesignedPreset;
using odl::factory::FxDesign;
using odl::factory::PatchDesign;
using odl::factory::ToneDesign;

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

// Plain values of every synth parameter the design names.
std::map<int, double> PlainValues(const PatchDesign& d)
{
  std::map<int, double> v;
  v[odl::kKeyMode] = d.keyMode;
  v[odl::kSplitPoint] = d.splitPoint;
  v[odl::kBalance] = d.balance;
  const int patchOffsets[2] = {0, odl::kLowerPatchOffset};
  for (int layer = 0; layer < 2; ++layer)
  {
    const int o = patchOffsets[layer];
    v[odl::kOctaveShift + o] = layer ? d.lowerOctave : d.octave;
    v[odl::kAssignMode + o] = layer ? d.lowerAssign : d.assign;
    v[odl::kUnisonDetune + o] = d.unisonDetune;
    v[odl::kHold + o] = 0;
    v[odl::kPortamento + o] = d.portamentoMs;
    v[odl::kBendRange + o] = d.bendSemis;
    v[odl::kAtSens + o] = d.atSens;
    v[odl::kLfo2Rate + o] = d.lfo2Hz;
  }
  for (int s = 0; s < 5; ++s)
  {
    const FxDesign& f = d.fx[static_cast<size_t>(s)];
    v[odl::FxSlotTypeIndex(s)] = f.type;
    for (int k = 0; k < 8; ++k)
      v[odl::FxSlotValueIndex(s, k)] = f.type ? f.p[static_cast<size_t>(k)] : 0.0;
  }
  for (int layer = 0; layer < 2; ++layer)
  {
    const ToneDesign& t = layer ? d.lower : d.upper;
    const int b = layer ? odl::kLowerTone : odl::kUpperTone;
    v[b + odl::kToneVco1Range] = t.vco1Range;
    v[b + odl::kToneVco1Wave] = t.vco1Wave;
    v[b + odl::kToneVco2Range] = t.vco2Range;
    v[b + odl::kToneVco2Wave] = t.vco2Wave;
    v[b + odl::kToneVco2Fine] = t.vco2FineCents;
    v[b + odl::kToneVcoMix] = t.mix;
    v[b + odl::kToneVco1Mod] = t.vco1Mod;
    v[b + odl::kToneVco2Mod] = t.vco2Mod;
    v[b + odl::kToneHpfCutoff] = t.hpfHz;
    v[b + odl::kToneVcfCutoff] = t.cutoffHz;
    v[b + odl::kToneVcfResonance] = t.resonance;
    v[b + odl::kToneVcfEnvSelect] = t.envSelect;
    v[b + odl::kToneVcfEnvPolarity] = t.envInvert;
    v[b + odl::kToneVcfEnvAmount] = t.envOctaves;
    v[b + odl::kToneVcfLfoAmount] = t.lfoOctaves;
    v[b + odl::kToneVcfKeyFollow] = t.keyFollow;
    v[b + odl::kToneVcaLevel] = t.vcaLevel;
    v[b + odl::kToneVcaLfoAmount] = t.vcaLfo;
    v[b + odl::kToneEnv1Attack] = t.a1;
    v[b + odl::kToneEnv1Decay] = t.d1;
    v[b + odl::kToneEnv1Sustain] = t.s1;
    v[b + odl::kToneEnv1Release] = t.r1;
    v[b + odl::kToneEnv1KeyFollow] = t.env1KeyFollow;
    v[b + odl::kToneEnv2Attack] = t.a2;
    v[b + odl::kToneEnv2Decay] = t.d2;
    v[b + odl::kToneEnv2Sustain] = t.s2;
    v[b + odl::kToneEnv2Release] = t.r2;
    v[b + odl::kToneEnv2KeyFollow] = t.env2KeyFollow;
    v[b + odl::kToneLfoRate] = t.lfoHz;
    v[b + odl::kToneLfoWave] = t.lfoWave;
    v[b + odl::kToneLfoDelay] = t.lfoDelayMs;
    v[b + odl::kToneVcoModLfo] = t.vibratoSemis;
    v[b + odl::kToneVcoModEnv1] = t.pitchEnvSemis;
    v[b + odl::kTonePulseWidth] = t.pulsePercent;
    v[b + odl::kTonePwmAmount] = t.pwmAmount;
    v[b + odl::kTonePwmSource] = t.pwmSource;
    v[b + odl::kToneCrossMod] = t.xmod;
    v[b + odl::kToneCrossModEnv1] = t.xmodEnv;
    v[b + odl::kToneVcoSync] = t.sync;
    v[b + odl::kToneDynamicsLevel] = t.dynamicsLevel;
  }
  return v;
}

// Normalized values of all 189 synth parameters: defaults, then the design.
std::vector<double> NormalizedValues(odl::Ondrel& plug, const PatchDesign& d)
{
  for (int i = 0; i < odl::kNumSynthParams; ++i)
    plug.GetParam(i)->SetToDefault();
  for (const auto& [index, plain] : PlainValues(d))
    plug.GetParam(index)->Set(plain);
  std::vector<double> n(odl::kNumSynthParams);
  for (int i = 0; i < odl::kNumSynthParams; ++i)
  {
    const iplug::IParam* p = plug.GetParam(i);
    double v = std::clamp(p->GetNormalized(), 0.0, 1.0);
    if (p->Type() == iplug::IParam::kTypeDouble)
      v = std::round(v * 1e6) / 1e6;
    n[static_cast<size_t>(i)] = v;
  }
  return n;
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

nlohmann::json Collect(const std::vector<double>& n, const odl::ParamKeyRow* rows, int count, int offset)
{
  nlohmann::json o = nlohmann::json::object();
  for (int r = 0; r < count; ++r)
    o[rows[r].key] = n[static_cast<size_t>(rows[r].index + offset)];
  return o;
}

std::string DocumentText(const std::vector<double>& n)
{
  nlohmann::json patch = nlohmann::json::object();
  patch["params"] = Collect(n, odl::kPatchParamKeyTable, odl::kPatchParamKeyCount, 0);
  for (int layer = 0; layer < 2; ++layer)
  {
    nlohmann::json params = Collect(n, odl::kToneParamKeyTable, odl::kToneParamKeyCount, layer ? 49 : 0);
    params.update(Collect(n, odl::kToneSyncKeyTable, odl::kToneSyncKeyCount, layer ? 2 : 0));
    patch[layer ? "toneB" : "toneA"] = {{"modelRevision", "rev4"}, {"params", std::move(params)}};
  }
  const nlohmann::json doc = {{"format", "com.ondrel.patch"},
                              {"formatVersion", 1},
                              {"kind", "patch"},
                              {"createdWith", {{"name", "Ondrel"}, {"version", "1.0.16"}}},
                              {"patch", std::move(patch)}};
  return doc.dump(2) + "\n";
}

std::string Literal(const std::string& text)
{
  return "R\"odl(" + text + ")odl\"";
}
} // namespace

namespace
{
using Levels = std::map<std::string, double>;

bool ReadLevels(const char* file, Levels& levels)
{
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return false;
  std::string line;
  while (std::getline(in, line))
  {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || line.empty() || line[0] == '#')
      continue;
    std::istringstream value(line.substr(tab + 1));
    value.imbue(std::locale::classic());
    double db = 0.0;
    if (value >> db)
      levels[line.substr(0, tab)] = db;
  }
  return true;
}

int Measure(const char* file)
{
  const std::vector<DesignedPreset> presets = odl::factory::DesignFactoryPresets();
  auto plug = MakePlug();
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << "# Patch Volume (dB) of each factory preset, measured by odl_factory_preset_generator --measure\n";
  for (const DesignedPreset& preset : presets)
  {
    const std::vector<double> n = NormalizedValues(*plug, preset.patch);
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
  if (argc == 3 && std::string(argv[1]) == "--measure")
    return Measure(argv[2]);
  if (argc != 4)
  {
    std::cerr << "usage: odl_factory_preset_generator <output.cpp> <Init.onp> <levels.tsv>\n"
                 "       odl_factory_preset_generator --measure <levels.tsv>\n";
    return 2;
  }
  std::ifstream initFile(argv[2], std::ios::binary);
  std::stringstream init;
  init << initFile.rdbuf();
  Levels levels;
  if (!initFile || init.str().empty() || !ReadLevels(argv[3], levels))
  {
    std::cerr << "cannot read " << argv[2] << " or " << argv[3] << "\n";
    return 1;
  }

  const std::vector<DesignedPreset> presets = odl::factory::DesignFactoryPresets();
  auto plug = MakePlug();
  std::ostringstream out;
  out << "// Generated by odl_factory_preset_generator from resources/factory; do not edit.\n"
      << "#include \"documents/FactoryPresets.h\"\n\nnamespace odl\n{\n\n"
      << "const FactoryPresetRow kFactoryPresetTable[] = {\n";
  for (const DesignedPreset& preset : presets)
  {
    std::vector<double> n = NormalizedValues(*plug, preset.patch);
    const auto level = levels.find(preset.path);
    if (level == levels.end())
    {
      std::cerr << "no level for " << preset.path << " in " << argv[3] << ": run --measure\n";
      return 1;
    }
    iplug::IParam* volume = plug->GetParam(odl::kPatchVolume);
    volume->Set(level->second);
    n[odl::kPatchVolume] = std::round(volume->GetNormalized() * 1e6) / 1e6;
    out << "    {" << Literal(preset.path) << ",\n     " << Literal(DocumentText(n)) << "},\n";
  }
  out << "};\n\nconst size_t kFactoryPresetCount = " << presets.size() << ";\n\n"
      << "const char* const kInitPatchDocument = " << Literal(init.str()) << ";\n\n} // namespace odl\n";

  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << out.str();
  file.close();
  if (!file)
  {
    std::cerr << "cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
