#pragma once
// The sound design of the factory presets: each preset is an archetype (a
// sound in physical units: octaves, Hz, ms, semitones), a variant number
// that the variation rules turn into brightness, envelope and detune
// changes, and for the designers' folders a style. No randomness anywhere:
// the same table always gives the same documents.

#include <array>
#include <string>
#include <vector>

namespace odl::factory
{

struct ToneDesign
{
  int vco1Range = 2; // 32' 16' 8' 4' 2'
  int vco1Wave = 1;  // Triangle Sawtooth Pulse Square
  int vco2Range = 3; // LOW 32' 16' 8' 4' 2' HI
  int vco2Wave = 1;  // Triangle Sawtooth Pulse Noise
  double vco2FineCents = 0.0;
  double mix = 0.5; // 0 VCO1 .. 1 VCO2
  int vco1Mod = 0;  // NRM Off INV
  int vco2Mod = 0;
  double hpfHz = 20.0;
  double cutoffHz = 4000.0;
  double resonance = 0.1;
  int envSelect = 0; // ENV-1 ENV-2
  int envInvert = 0;
  double envOctaves = 0.0;
  double lfoOctaves = 0.0;
  double keyFollow = 0.5;
  double vcaLevel = 1.0;
  double vcaLfo = 0.0;
  double a1 = 10, d1 = 300, s1 = 0.5, r1 = 300; // ms, level
  double a2 = 5, d2 = 300, s2 = 1.0, r2 = 300;
  double env1KeyFollow = 0.0;
  double env2KeyFollow = 0.0;
  double lfoHz = 5.0;
  int lfoWave = 0; // Triangle SawUp SawDown Square Random
  double lfoDelayMs = 0.0;
  double vibratoSemis = 0.0;
  double pitchEnvSemis = 0.0;
  double pulsePercent = 50.0; // 50 square .. narrower below
  double pwmAmount = 0.0;
  int pwmSource = 1; // ENV-1 LFO-1 KBD
  double xmod = 0.0;
  double xmodEnv = 0.0;
  int sync = 0; // Off 1->2 2->1
  double dynamicsLevel = 0.7;
};

struct FxDesign
{
  int type = 0; // 0 Off, 1 Synth Chorus, 2 Studio Chorus, 4 Delay, 5 Phaser, 6 Flanger, 9 Distortion, 10 Reverb
  std::array<double, 8> p{};
};

struct PatchDesign
{
  int keyMode = 0; // Whole Split-2 Split-1 Dual
  int splitPoint = 60;
  double balance = 0.5;
  int octave = 2; // -2 -1 Norm +1 +2
  int assign = 3; // Solo Unison-1 Unison-2 Poly-1 Poly-2
  double unisonDetune = 0.0;
  double portamentoMs = 0.0;
  double bendSemis = 2.0;
  double lfo2Hz = 5.0;
  double atSens = 0.0;
  int lowerOctave = 2;
  int lowerAssign = 3;
  std::array<FxDesign, 5> fx{};
  ToneDesign upper;
  ToneDesign lower;
};

struct DesignedPreset
{
  std::string path; // "<folder>/<name>.onp"
  PatchDesign patch;
  int note = 60; // the register the level is measured in
};

// All 368 presets, sorted by path.
std::vector<DesignedPreset> DesignFactoryPresets();

// The note a preset is heard best at, from its path: basses low, leads,
// bells and woodwinds high, everything else in the middle.
int PresetRegister(const std::string& path);

} // namespace odl::factory
