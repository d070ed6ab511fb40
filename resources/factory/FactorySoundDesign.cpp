/*
 * Builds the whole list of factory presets as designs in physical units, without playing anything.
 * Archetype gives a base patch for each kind of sound. Vary shifts its brightness, lengths, detune
 * and resonance by a variant number, and ApplyStyle adds a style's tone changes and effects.
 * DesignFactoryPresets runs the category folders and the designer folders through these steps,
 * names each preset by its path and picks its register with PresetRegister. The result is sorted
 * by path, so its order does not follow the order of the tables.
 */
#include "FactorySoundDesign.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace odl::factory
{

namespace
{
// ---------------------------------------------------------------------------
// Effects, in the units of their controls.

FxDesign Chorus(int mode, double amount)
{
  // Fills effect type 1. Mode 0, 1 or 2 becomes 0, 0.5 or 1 in the second value, and the amount
  // goes in unchanged as the fourth.
  FxDesign f;
  f.type = 1;
  f.p = {0.0, mode / 2.0, 0.5, amount, 0, 0, 0, 0};
  return f;
}

FxDesign Delay(double ms, double feedback, double mix, bool pingPong)
{
  // The time goes through a log over 2000 ms, so 360 ms gives ln 360 / ln 2000 ≈ 0.774 and 2000 ms
  // gives 1. Feedback is divided by 0.95, so 0.3 becomes about 0.316, and ping-pong is 1 or 0.
  FxDesign f;
  f.type = 4;
  f.p = {1.0, 0.0, std::log(ms) / std::log(2000.0), pingPong ? 1.0 : 0.0, feedback / 0.95, 0.5, 0.5, mix};
  return f;
}

// mode 0 hall, 1 plate, 2 room.
FxDesign Reverb(int mode, double seconds, double mix, double preDelayMs = 20.0)
{
  // The decay time maps on a log scale from 0.3 s (0) to 10 s (1), so 1.6 s gives ln 5.33 / ln
  // 33.3 ≈ 0.477. The pre-delay is divided by 200 ms, so the default 20 ms gives 0.1.
  FxDesign f;
  f.type = 10;
  f.p = {mode / 2.0, preDelayMs / 200.0, std::log(seconds / 0.3) / std::log(100.0 / 3.0), 0.45, 0.7, 0.75, 0.5, mix};
  return f;
}

FxDesign Phaser(double hz, double depth, double mix)
{
  // The rate maps on a log scale from 0.05 Hz (0) to 10 Hz (1), so 0.5 Hz gives ln 10 / ln 200 ≈
  // 0.435. Depth and mix pass through as the second and seventh values.
  FxDesign f;
  f.type = 5;
  f.p = {std::log(hz / 0.05) / std::log(200.0), depth, 0.4, 0.66, 0.45, 1.0, mix, 0.3};
  return f;
}

// ---------------------------------------------------------------------------
// Archetypes.

enum Arch
{
  // Each value selects one case of Archetype. DesignFactoryPresets counts variants per value
  // within each category folder.
  SawBass,
  PulseBass,
  SubBass,
  AcidBass,
  SyncBass,
  PluckBass,
  UnisonBass,
  ResoBass,
  Brass,
  PolySynth,
  Stab,
  EPiano,
  Clav,
  Organ,
  Harpsi,
  SawLead,
  SquareLead,
  SyncLead,
  UnisonLead,
  Marimba,
  Vibes,
  Bell,
  Glock,
  Strings,
  WarmPad,
  SweepPad,
  Choir,
  DualPad,
  NoiseSweep,
  Zap,
  Drum,
  HiHat,
  Wind,
  Bleeps,
  Flute,
  Clarinet,
  Oboe,
  Sax
};

PatchDesign Mono(PatchDesign p, double glideMs = 0.0)
{
  // Sets assign mode 0 on both layers and the glide time, and keeps the rest of the patch. It
  // works on a copy and returns it, so callers write p = Mono(p).
  p.assign = 0;
  p.lowerAssign = 0;
  p.portamentoMs = glideMs;
  return p;
}

PatchDesign Archetype(Arch a)
{
  // t refers to the upper tone. Each case fills it, and the end copies it to the lower tone, so
  // both layers start alike.
  PatchDesign p;
  ToneDesign& t = p.upper;
  switch (a)
  {
  case SawBass:
    // Designated initializers must follow ToneDesign's member order, so reordering a field here
    // will not compile. Fields left out keep ToneDesign's own defaults, because each assignment
    // replaces the whole tone.
    t = {.vco1Range = 1,
         .vco1Wave = 1,
         .vco2Range = 2,
         .vco2Wave = 1,
         .vco2FineCents = 6,
         .mix = 0.5,
         .cutoffHz = 320,
         .resonance = 0.25,
         .envOctaves = 3.5,
         .keyFollow = 0.5,
         .a1 = 2,
         .d1 = 350,
         .s1 = 0.15,
         .r1 = 120,
         .a2 = 2,
         .d2 = 900,
         .s2 = 0.8,
         .r2 = 120};
    p = Mono(p);
    break;
  case PulseBass:
    t = {.vco1Range = 1,
         .vco1Wave = 2,
         .vco2Range = 1,
         .vco2Wave = 2,
         .mix = 0.35,
         .cutoffHz = 420,
         .resonance = 0.2,
         .envOctaves = 3.0,
         .keyFollow = 0.5,
         .a1 = 2,
         .d1 = 260,
         .s1 = 0.2,
         .r1 = 100,
         .a2 = 2,
         .d2 = 700,
         .s2 = 0.85,
         .r2 = 100,
         .pulsePercent = 30};
    p = Mono(p);
    break;
  case SubBass:
    t = {.vco1Range = 1,
         .vco1Wave = 0,
         .vco2Range = 1,
         .vco2Wave = 0,
         .mix = 0.4,
         .cutoffHz = 260,
         .resonance = 0.0,
         .envOctaves = 1.0,
         .keyFollow = 0.3,
         .a1 = 3,
         .d1 = 500,
         .s1 = 0.3,
         .r1 = 150,
         .a2 = 3,
         .d2 = 1000,
         .s2 = 1.0,
         .r2 = 150};
    p = Mono(p);
    break;
  case AcidBass:
    t = {.vco1Range = 1,
         .vco1Wave = 1,
         .vco2Range = 2,
         .vco2Wave = 1,
         .mix = 0.0,
         .cutoffHz = 200,
         .resonance = 0.72,
         .envOctaves = 4.5,
         .keyFollow = 0.4,
         .a1 = 1,
         .d1 = 220,
         .s1 = 0.0,
         .r1 = 100,
         .a2 = 1,
         .d2 = 400,
         .s2 = 0.8,
         .r2 = 80};
    // Mono with a 60 ms glide. ResoBass below uses 20 ms.
    p = Mono(p, 60);
    break;
  case SyncBass:
    t = {.vco1Range = 1,
         .vco1Wave = 1,
         .vco2Range = 2,
         .vco2Wave = 1,
         .mix = 0.7,
         .vco1Mod = 1,
         .cutoffHz = 900,
         .resonance = 0.15,
         .envOctaves = 2.0,
         .keyFollow = 0.5,
         .a1 = 1,
         .d1 = 200,
         .s1 = 0.1,
         .r1 = 100,
         .a2 = 1,
         .d2 = 800,
         .s2 = 0.7,
         .r2 = 100,
         .pitchEnvSemis = 12,
         .sync = 1};
    p = Mono(p);
    break;
  case PluckBass:
    t = {.vco1Range = 1,
         .vco1Wave = 0,
         .vco2Range = 2,
         .vco2Wave = 2,
         .mix = 0.3,
         .cutoffHz = 350,
         .resonance = 0.1,
         .envOctaves = 3.0,
         .keyFollow = 0.6,
         .a1 = 1,
         .d1 = 150,
         .s1 = 0.0,
         .r1 = 100,
         .a2 = 1,
         .d2 = 650,
         .s2 = 0.0,
         .r2 = 120,
         .pulsePercent = 35};
    // PluckBass keeps PatchDesign's own assign mode and glide, unlike the other bass archetypes.
    break;
  case UnisonBass:
    t = {.vco1Range = 1,
         .vco1Wave = 1,
         .vco2Range = 2,
         .vco2Wave = 1,
         .vco2FineCents = -8,
         .mix = 0.5,
         .cutoffHz = 380,
         .resonance = 0.2,
         .envOctaves = 3.0,
         .keyFollow = 0.5,
         .a1 = 2,
         .d1 = 300,
         .s1 = 0.25,
         .r1 = 120,
         .a2 = 2,
         .d2 = 900,
         .s2 = 0.85,
         .r2 = 120};
    // Assign mode 1 on both layers instead of Mono's 0, with unison detune 0.3.
    p.assign = p.lowerAssign = 1;
    p.unisonDetune = 0.3;
    break;
  case ResoBass:
    t = {.vco1Range = 1,
         .vco1Wave = 3,
         .vco2Range = 2,
         .vco2Wave = 1,
         .mix = 0.2,
         .cutoffHz = 260,
         .resonance = 0.6,
         .envOctaves = 2.5,
         .keyFollow = 0.5,
         .a1 = 2,
         .d1 = 400,
         .s1 = 0.2,
         .r1 = 120,
         .a2 = 2,
         .d2 = 900,
         .s2 = 0.8,
         .r2 = 120};
    p = Mono(p, 20);
    break;
  case Brass:
    t = {.vco1Wave = 1,
         .vco2Wave = 1,
         .vco2FineCents = 7,
         .cutoffHz = 600,
         .resonance = 0.1,
         .envOctaves = 3.0,
         .keyFollow = 0.6,
         .a1 = 80,
         .d1 = 500,
         .s1 = 0.55,
         .r1 = 250,
         .a2 = 30,
         .d2 = 400,
         .s2 = 0.9,
         .r2 = 250,
         .lfoHz = 5.5,
         .lfoDelayMs = 600,
         .vibratoSemis = 0.1};
    // Effect slots keep one kind across all archetypes and styles: chorus in 1, phaser in 2, delay
    // in 3 and reverb in 4, with slot 0 never set here.
    p.fx[1] = Chorus(0, 0.35);
    p.fx[4] = Reverb(1, 1.6, 0.18);
    break;
  case PolySynth:
    t = {.vco1Wave = 1,
         .vco2Wave = 2,
         .vco2FineCents = -6,
         .mix = 0.45,
         .cutoffHz = 1800,
         .resonance = 0.12,
         .envOctaves = 1.5,
         .keyFollow = 0.6,
         .a1 = 5,
         .d1 = 600,
         .s1 = 0.4,
         .r1 = 400,
         .a2 = 5,
         .d2 = 800,
         .s2 = 0.8,
         .r2 = 400,
         .pulsePercent = 35,
         .pwmAmount = 0.3,
         .pwmSource = 1};
    t.lfoHz = 0.8;
    p.fx[1] = Chorus(2, 0.5);
    p.fx[4] = Reverb(1, 1.8, 0.2);
    break;
  case Stab:
    t = {.vco1Wave = 1,
         .vco2Wave = 1,
         .vco2FineCents = 9,
         .cutoffHz = 500,
         .resonance = 0.2,
         .envOctaves = 4.0,
         .keyFollow = 0.6,
         .a1 = 1,
         .d1 = 180,
         .s1 = 0.0,
         .r1 = 150,
         .a2 = 2,
         .d2 = 350,
         .s2 = 0.0,
         .r2 = 150};
    p.fx[4] = Reverb(2, 1.0, 0.22);
    break;
  case EPiano:
    t = {.vco1Wave = 0,
         .vco2Range = 4,
         .vco2Wave = 0,
         .mix = 0.25,
         .cutoffHz = 1600,
         .resonance = 0.05,
         .envOctaves = 1.2,
         .keyFollow = 0.7,
         .a1 = 1,
         .d1 = 600,
         .s1 = 0.0,
         .r1 = 400,
         .a2 = 2,
         .d2 = 2400,
         .s2 = 0.0,
         .r2 = 400,
         .env2KeyFollow = 0.4,
         .lfoHz = 4.5};
    t.vcaLfo = 0.15;
    p.fx[1] = Chorus(1, 0.45);
    break;
  case Clav:
    t = {.vco1Wave = 2,
         .vco2Range = 4,
         .vco2Wave = 2,
         .mix = 0.2,
         .cutoffHz = 1400,
         .resonance = 0.3,
         .envOctaves = 2.5,
         .keyFollow = 0.8,
         .a1 = 1,
         .d1 = 180,
         .s1 = 0.1,
         .r1 = 60,
         .a2 = 1,
         .d2 = 800,
         .s2 = 0.0,
         .r2 = 60,
         .pulsePercent = 15};
    p.fx[2] = Phaser(0.5, 0.4, 0.35);
    break;
  case Organ:
    t = {.vco1Wave = 3,
         .vco2Range = 4,
         .vco2Wave = 2,
         .mix = 0.4,
         .cutoffHz = 4500,
         .resonance = 0.0,
         .keyFollow = 0.5,
         .a1 = 2,
         .d1 = 100,
         .s1 = 1.0,
         .r1 = 40,
         .a2 = 2,
         .d2 = 100,
         .s2 = 1.0,
         .r2 = 40,
         .lfoHz = 6.5,
         .vibratoSemis = 0.06};
    p.fx[1] = Chorus(2, 0.5);
    p.fx[4] = Reverb(2, 1.2, 0.15);
    break;
  case Harpsi:
    t = {.vco1Wave = 2,
         .vco2Range = 4,
         .vco2Wave = 1,
         .mix = 0.35,
         .cutoffHz = 2800,
         .resonance = 0.1,
         .envOctaves = 1.5,
         .keyFollow = 0.8,
         .a1 = 1,
         .d1 = 400,
         .s1 = 0.0,
         .r1 = 300,
         .a2 = 1,
         .d2 = 1300,
         .s2 = 0.0,
         .r2 = 300,
         .pulsePercent = 20};
    p.fx[4] = Reverb(2, 0.9, 0.15);
    break;
  case SawLead:
    t = {.vco1Wave = 1,
         .vco2Wave = 1,
         .vco2FineCents = 8,
         .cutoffHz = 1500,
         .resonance = 0.25,
         .envOctaves = 2.0,
         .keyFollow = 0.7,
         .a1 = 5,
         .d1 = 500,
         .s1 = 0.5,
         .r1 = 200,
         .a2 = 5,
         .d2 = 500,
         .s2 = 1.0,
         .r2 = 200,
         .lfoHz = 5.5,
         .lfoDelayMs = 400,
         .vibratoSemis = 0.25};
    p = Mono(p, 80);
    p.fx[3] = Delay(360, 0.3, 0.18, false);
    break;
  case SquareLead:
    t = {.vco1Wave = 3,
         .vco2Range = 4,
         .vco2Wave = 2,
         .mix = 0.3,
         .cutoffHz = 2200,
         .resonance = 0.15,
         .envOctaves = 1.0,
         .keyFollow = 0.7,
         .a1 = 5,
         .d1 = 400,
         .s1 = 0.6,
         .r1 = 150,
         .a2 = 5,
         .d2 = 500,
         .s2 = 1.0,
         .r2 = 150,
         .lfoHz = 5.0,
         .lfoDelayMs = 350,
         .vibratoSemis = 0.2,
         .pulsePercent = 30};
    p = Mono(p, 40);
    p.fx[3] = Delay(300, 0.25, 0.15, true);
    break;
  case SyncLead:
    t = {.vco1Wave = 1,
         .vco2Range = 4,
         .vco2Wave = 1,
         .mix = 0.8,
         .vco1Mod = 1,
         .cutoffHz = 3000,
         .resonance = 0.1,
         .envOctaves = 1.0,
         .keyFollow = 0.6,
         .a1 = 1,
         .d1 = 400,
         .s1 = 0.3,
         .r1 = 200,
         .a2 = 3,
         .d2 = 600,
         .s2 = 1.0,
         .r2 = 200,
         .lfoHz = 5.5,
         .lfoDelayMs = 500,
         .pitchEnvSemis = 7,
         .sync = 1};
    p = Mono(p, 30);
    p.fx[3] = Delay(420, 0.3, 0.18, false);
    break;
  case UnisonLead:
    t = {.vco1Wave = 1,
         .vco2Wave = 1,
         .vco2FineCents = 12,
         .cutoffHz = 2000,
         .resonance = 0.2,
         .envOctaves = 1.5,
         .keyFollow = 0.6,
         .a1 = 5,
         .d1 = 500,
         .s1 = 0.6,
         .r1 = 250,
         .a2 = 5,
         .d2 = 500,
         .s2 = 1.0,
         .r2 = 250,
         .lfoHz = 5.5,
         .lfoDelayMs = 500,
         .vibratoSemis = 0.15};
    // Assign mode 2 on both layers. Its 50 ms glide is set directly rather than through Mono.
    p.assign = p.lowerAssign = 2;
    p.unisonDetune = 0.25;
    p.portamentoMs = 50;
    p.fx[4] = Reverb(1, 1.5, 0.15);
    break;
  case Marimba:
    t = {.vco1Wave = 0,
         .vco2Range = 4,
         .vco2Wave = 0,
         .mix = 0.2,
         .cutoffHz = 1200,
         .resonance = 0.1,
         .envOctaves = 1.5,
         .keyFollow = 0.9,
         .a1 = 1,
         .d1 = 120,
         .s1 = 0.0,
         .r1 = 200,
         .a2 = 1,
         .d2 = 550,
         .s2 = 0.0,
         .r2 = 350,
         .env2KeyFollow = 0.4};
    p.fx[4] = Reverb(2, 1.0, 0.18);
    break;
  case Vibes:
    t = {.vco1Wave = 0,
         .vco2Range = 5,
         .vco2Wave = 0,
         .mix = 0.15,
         .cutoffHz = 3000,
         .resonance = 0.0,
         .keyFollow = 0.7,
         .vcaLfo = 0.3,
         .a1 = 1,
         .d1 = 600,
         .s1 = 0.0,
         .r1 = 800,
         .a2 = 1,
         .d2 = 2600,
         .s2 = 0.0,
         .r2 = 1500,
         .lfoHz = 5.0};
    p.fx[4] = Reverb(1, 2.2, 0.25);
    break;
  case Bell:
    t = {.vco1Wave = 0,
         .vco2Range = 4,
         .vco2Wave = 0,
         .vco2FineCents = 30,
         .mix = 0.45,
         .cutoffHz = 6000,
         .resonance = 0.0,
         .keyFollow = 0.5,
         .a1 = 1,
         .d1 = 1500,
         .s1 = 0.0,
         .r1 = 1500,
         .a2 = 1,
         .d2 = 4000,
         .s2 = 0.0,
         .r2 = 2500,
         .xmod = 0.45,
         .xmodEnv = 0.2};
    p.fx[4] = Reverb(0, 3.0, 0.28);
    break;
  case Glock:
    t = {.vco1Range = 4,
         .vco1Wave = 0,
         .vco2Range = 5,
         .vco2Wave = 0,
         .mix = 0.3,
         .cutoffHz = 8000,
         .resonance = 0.0,
         .keyFollow = 0.5,
         .a1 = 1,
         .d1 = 800,
         .s1 = 0.0,
         .r1 = 1000,
         .a2 = 1,
         .d2 = 1600,
         .s2 = 0.0,
         .r2 = 1200,
         .xmod = 0.2};
    p.fx[4] = Reverb(1, 2.0, 0.25);
    break;
  case Strings:
    t = {.vco1Wave = 1,
         .vco2Wave = 1,
         .vco2FineCents = -9,
         .hpfHz = 120,
         .cutoffHz = 2200,
         .resonance = 0.05,
         .envOctaves = 0.8,
         .keyFollow = 0.6,
         .a1 = 450,
         .d1 = 1200,
         .s1 = 0.7,
         .r1 = 900,
         .a2 = 450,
         .d2 = 1000,
         .s2 = 0.9,
         .r2 = 900,
         .lfoHz = 5.2,
         .lfoDelayMs = 500,
         .vibratoSemis = 0.05};
    p.fx[1] = Chorus(2, 0.55);
    p.fx[4] = Reverb(0, 2.8, 0.25);
    break;
  case WarmPad:
    t = {.vco1Wave = 2,
         .vco2Range = 2,
         .vco2Wave = 1,
         .vco2FineCents = 5,
         .mix = 0.4,
         .cutoffHz = 900,
         .resonance = 0.1,
         .envOctaves = 0.8,
         .keyFollow = 0.5,
         .a1 = 700,
         .d1 = 1500,
         .s1 = 0.6,
         .r1 = 1500,
         .a2 = 800,
         .d2 = 1500,
         .s2 = 0.9,
         .r2 = 1500,
         .lfoHz = 0.7,
         .pulsePercent = 35,
         .pwmAmount = 0.6};
    p.fx[1] = Chorus(0, 0.5);
    p.fx[4] = Reverb(0, 3.0, 0.28);
    break;
  case SweepPad:
    t = {.vco1Wave = 1,
         .vco2Wave = 1,
         .vco2FineCents = 7,
         .cutoffHz = 250,
         .resonance = 0.55,
         .envOctaves = 4.0,
         .keyFollow = 0.5,
         .a1 = 3000,
         .d1 = 4000,
         .s1 = 0.3,
         .r1 = 2000,
         .a2 = 600,
         .d2 = 2000,
         .s2 = 0.9,
         .r2 = 2000};
    p.fx[1] = Chorus(1, 0.4);
    p.fx[4] = Reverb(0, 4.0, 0.3);
    break;
  case Choir:
    t = {.vco1Wave = 2,
         .vco2Wave = 0,
         .vco2FineCents = 6,
         .mix = 0.4,
         .hpfHz = 200,
         .cutoffHz = 1400,
         .resonance = 0.35,
         .envOctaves = 0.5,
         .keyFollow = 0.4,
         .a1 = 350,
         .d1 = 1000,
         .s1 = 0.8,
         .r1 = 1000,
         .a2 = 350,
         .d2 = 1000,
         .s2 = 0.9,
         .r2 = 1100,
         .lfoHz = 5.0,
         .vibratoSemis = 0.08,
         .pulsePercent = 40};
    p.fx[1] = Chorus(2, 0.6);
    p.fx[4] = Reverb(0, 3.5, 0.3);
    break;
  case DualPad:
    // Builds on two other archetypes: the Strings tone as upper, and the WarmPad tone moved to
    // ranges 1 and 2 as lower. Only their tones are taken, so their effects are replaced by the
    // chorus and hall set here.
    t = Archetype(Strings).upper;
    p.lower = Archetype(WarmPad).upper;
    p.lower.vco1Range = 1;
    p.lower.vco2Range = 2;
    // Key mode 3 and balance 0.5. The early return below skips the final copy of upper into lower,
    // which would otherwise overwrite the WarmPad layer.
    p.keyMode = 3;
    p.balance = 0.5;
    p.fx[1] = Chorus(2, 0.5);
    p.fx[4] = Reverb(0, 3.5, 0.3);
    return p;
  case NoiseSweep:
    t = {.vco2Wave = 3,
         .mix = 1.0,
         .cutoffHz = 200,
         .resonance = 0.7,
         .envOctaves = 6.0,
         .keyFollow = 0.3,
         .a1 = 1500,
         .d1 = 2500,
         .s1 = 0.0,
         .r1 = 1000,
         .a2 = 5,
         .d2 = 3000,
         .s2 = 0.0,
         .r2 = 1000};
    p.fx[4] = Reverb(0, 3.0, 0.3);
    break;
  case Zap:
    t = {.vco1Wave = 1,
         .vco2Wave = 2,
         .mix = 0.3,
         .cutoffHz = 3000,
         .resonance = 0.3,
         .envOctaves = 2.0,
         .keyFollow = 0.5,
         .a1 = 1,
         .d1 = 150,
         .s1 = 0.0,
         .r1 = 100,
         .a2 = 1,
         .d2 = 260,
         .s2 = 0.0,
         .r2 = 100,
         .pitchEnvSemis = 24};
    p.fx[3] = Delay(250, 0.35, 0.2, true);
    break;
  case Drum:
    t = {.vco1Range = 1,
         .vco1Wave = 0,
         .vco2Range = 1,
         .vco2Wave = 0,
         .mix = 0.0,
         .cutoffHz = 900,
         .resonance = 0.0,
         .envOctaves = 2.0,
         .keyFollow = 0.5,
         .a1 = 1,
         .d1 = 80,
         .s1 = 0.0,
         .r1 = 80,
         .a2 = 1,
         .d2 = 320,
         .s2 = 0.0,
         .r2 = 150,
         .pitchEnvSemis = 12};
    p.fx[4] = Reverb(2, 0.8, 0.15);
    break;
  case HiHat:
    t = {.vco2Wave = 3,
         .mix = 1.0,
         .hpfHz = 700,
         .cutoffHz = 12000,
         .resonance = 0.0,
         .keyFollow = 0.0,
         .a1 = 1,
         .d1 = 100,
         .s1 = 0.0,
         .r1 = 80,
         .a2 = 1,
         .d2 = 90,
         .s2 = 0.0,
         .r2 = 80};
    p.fx[4] = Reverb(2, 0.6, 0.12);
    break;
  case Wind:
    t = {.vco2Wave = 3,
         .mix = 1.0,
         .cutoffHz = 900,
         .resonance = 0.55,
         .lfoOctaves = 1.2,
         .keyFollow = 0.5,
         .a1 = 900,
         .d1 = 2000,
         .s1 = 0.6,
         .r1 = 1800,
         .a2 = 900,
         .d2 = 2000,
         .s2 = 0.9,
         .r2 = 1800,
         .lfoHz = 0.3};
    p.fx[4] = Reverb(0, 4.0, 0.3);
    break;
  case Bleeps:
    t = {.vco1Range = 3,
         .vco1Wave = 3,
         .vco2Range = 4,
         .vco2Wave = 2,
         .mix = 0.2,
         .cutoffHz = 2500,
         .resonance = 0.3,
         .keyFollow = 0.5,
         .a1 = 1,
         .d1 = 300,
         .s1 = 0.8,
         .r1 = 200,
         .a2 = 2,
         .d2 = 300,
         .s2 = 1.0,
         .r2 = 200,
         .lfoHz = 8.0,
         .lfoWave = 4,
         .vibratoSemis = 12};
    p.fx[3] = Delay(330, 0.4, 0.25, true);
    break;
  case Flute:
    t = {.vco1Wave = 0,
         .vco2Wave = 3,
         .mix = 0.12,
         .cutoffHz = 1800,
         .resonance = 0.05,
         .envOctaves = 0.5,
         .keyFollow = 0.8,
         .a1 = 60,
         .d1 = 400,
         .s1 = 0.8,
         .r1 = 150,
         .a2 = 60,
         .d2 = 500,
         .s2 = 0.9,
         .r2 = 150,
         .lfoHz = 5.0,
         .lfoDelayMs = 300,
         .vibratoSemis = 0.12};
    p.fx[4] = Reverb(1, 1.8, 0.2);
    break;
  case Clarinet:
    t = {.vco1Wave = 3,
         .vco2Wave = 3,
         .mix = 0.03,
         .cutoffHz = 1300,
         .resonance = 0.1,
         .envOctaves = 0.6,
         .keyFollow = 0.8,
         .a1 = 40,
         .d1 = 400,
         .s1 = 0.8,
         .r1 = 120,
         .a2 = 40,
         .d2 = 500,
         .s2 = 1.0,
         .r2 = 120,
         .lfoHz = 5.0,
         .lfoDelayMs = 500,
         .vibratoSemis = 0.05};
    p.fx[4] = Reverb(2, 1.4, 0.18);
    break;
  case Oboe:
    t = {.vco1Wave = 2,
         .vco2Wave = 3,
         .mix = 0.03,
         .cutoffHz = 2200,
         .resonance = 0.4,
         .envOctaves = 0.6,
         .keyFollow = 0.8,
         .a1 = 30,
         .d1 = 300,
         .s1 = 0.8,
         .r1 = 120,
         .a2 = 30,
         .d2 = 400,
         .s2 = 1.0,
         .r2 = 120,
         .lfoHz = 5.5,
         .lfoDelayMs = 400,
         .vibratoSemis = 0.08,
         .pulsePercent = 15};
    p.fx[4] = Reverb(2, 1.4, 0.18);
    break;
  case Sax:
    t = {.vco1Wave = 1,
         .vco2Wave = 2,
         .mix = 0.4,
         .cutoffHz = 1100,
         .resonance = 0.2,
         .envOctaves = 1.2,
         .keyFollow = 0.7,
         .a1 = 30,
         .d1 = 300,
         .s1 = 0.5,
         .r1 = 150,
         .a2 = 20,
         .d2 = 400,
         .s2 = 1.0,
         .r2 = 150,
         .lfoHz = 5.2,
         .lfoDelayMs = 350,
         .vibratoSemis = 0.12,
         .pulsePercent = 30};
    p = Mono(p, 30);
    p.fx[4] = Reverb(1, 1.6, 0.2);
    break;
  }
  // Every case except DualPad reaches this line, so the lower tone equals the upper. Variation and
  // style later change both layers in the same way.
  p.lower = p.upper;
  return p;
}

// ---------------------------------------------------------------------------
// Variation rules: the n-th preset made from one archetype in a folder.

constexpr double kBright[] = {1.0, 0.72, 1.38, 0.85, 1.2, 0.62, 1.55, 0.92, 1.1, 0.78};
// Each table has ten entries indexed by variant % 10. Entry 0 leaves the tone as the archetype
// made it (factor 1.0, offset 0), so the first preset of an archetype in a category folder is the
// bare archetype.
constexpr double kLength[] = {1.0, 1.45, 0.72, 1.25, 0.85, 1.8, 0.62, 1.1, 0.9, 1.3};
constexpr double kDetune[] = {0, 5, -4, 8, 3, -7, 10, -2, 6, -5};
constexpr double kResonance[] = {0, 0.08, -0.05, 0.12, 0.04, -0.03, 0.15, 0.02, 0.1, -0.06};

void VaryTone(ToneDesign& t, int v)
{
  // Variants past nine repeat the pattern, so variant 12 uses the same entries as variant 2.
  const size_t i = static_cast<size_t>(v % 10);
  // For variant 1, the cutoff is multiplied by 0.72 (SawBass 320 Hz becomes 230.4 Hz), decays and
  // releases by 1.45, fine tune gains 5 cents (6 becomes 11) and resonance gains 0.08. Each result
  // is clamped to its range.
  t.cutoffHz = std::clamp(t.cutoffHz * kBright[i], 40.0, 16000.0);
  t.d1 *= kLength[i];
  t.d2 *= kLength[i];
  t.r1 *= kLength[i];
  t.r2 *= kLength[i];
  // The fine tune is left unchanged when vco2Wave is 3.
  if (t.vco2Wave != 3)
    t.vco2FineCents = std::clamp(t.vco2FineCents + kDetune[i], -45.0, 45.0);
  // Resonance stays within 0..0.85, the same upper bound the Club style keeps.
  t.resonance = std::clamp(t.resonance + kResonance[i], 0.0, 0.85);
}

void Vary(PatchDesign& p, int v)
{
  // Both tones get the same variant, so a DualPad keeps the relation between its layers.
  VaryTone(p.upper, v);
  VaryTone(p.lower, v);
  // Every third variant of a dry sound gets a room.
  if (v % 3 == 2 && p.fx[4].type == 0)
    p.fx[4] = Reverb(2, 1.1, 0.15);
}

// ---------------------------------------------------------------------------
// Designers' styles.

enum Style
{
  // Plain changes nothing in either StyleTone or ApplyStyle.
  Plain,
  Vintage, // warm: darker, softer resonance, chorus, small plate
  Club,    // hard: more resonance and envelope, echoes, phasing
  Cinema   // wide: slower envelopes, long halls, echoes
};

void StyleTone(ToneDesign& t, Style s)
{
  // ApplyStyle calls this for both layers before it picks effects. It always runs after Vary, so
  // it scales the varied values.
  switch (s)
  {
  case Vintage:
    t.cutoffHz *= 0.85;
    t.resonance *= 0.8;
    // Vintage gives every tone at least 0.04 of vibrato, even a tone designed with none.
    t.vibratoSemis = std::max(t.vibratoSemis, 0.04);
    break;
  case Club:
    // The Club designer's first Acid Bass has resonance 0.72 + 0.08 from variant 1, giving 0.80,
    // and then min(0.85, 0.92) gives 0.85. Its envelope amount goes from 4.5 × 1.2 to 5.4.
    t.resonance = std::min(0.85, t.resonance + 0.12);
    t.envOctaves = std::min(8.0, t.envOctaves * 1.2);
    break;
  case Cinema:
    // Cinema lengthens the second envelope's attack by 1.6 and both releases by 1.8, each up to a
    // cap. A SweepPad a2 of 600 ms becomes 960 ms.
    t.a2 = std::min(2500.0, t.a2 * 1.6);
    t.r1 = std::min(8000.0, t.r1 * 1.8);
    t.r2 = std::min(12000.0, t.r2 * 1.8);
    break;
  case Plain:
    break;
  }
}

void ApplyStyle(PatchDesign& p, Style s, int v)
{
  StyleTone(p.upper, s);
  StyleTone(p.lower, s);
  // Vintage fills only empty chorus and reverb slots. Club and Cinema always overwrite the delay
  // slot, and Cinema also overwrites the reverb slot, whatever the archetype or Vary put there.
  switch (s)
  {
  case Vintage:
    // The chorus mode cycles with the variant: v = 0, 1, 2 give modes 0, 1, 2, then repeat.
    if (p.fx[1].type == 0)
      p.fx[1] = Chorus(v % 3, 0.45);
    if (p.fx[4].type == 0)
      p.fx[4] = Reverb(1, 1.4, 0.16);
    break;
  case Club:
    // Odd variants get a 375 ms delay and a phaser in slot 2. Even variants get a 250 ms delay and
    // keep the archetype's slot 2.
    p.fx[3] = Delay(v % 2 ? 375 : 250, 0.35, 0.2, true);
    if (v % 2)
      p.fx[2] = Phaser(0.3, 0.5, 0.3);
    break;
  case Cinema:
    p.fx[3] = Delay(480, 0.3, 0.16, true);
    // A 4.5 s hall with 40 ms pre-delay, which becomes 0.2 in the preset's values.
    p.fx[4] = Reverb(0, 4.5, 0.32, 40);
    break;
  case Plain:
    break;
  }
}

// ---------------------------------------------------------------------------
// Folders.

struct Entry
{
  // DesignFactoryPresets writes octave to both layers of a category preset. Designer tables reuse
  // this type, but their octave is never read.
  const char* name;
  Arch arch;
  int octave = 2; // -2 -1 Norm +1 +2: a preset that plays away from its archetype's register
};

struct Folder
{
  const char* name;
  std::vector<Entry> entries;
};

const std::vector<Folder>& CategoryFolders()
{
  // Built once on the first call and kept for the program's life. Within a folder, entries of one
  // archetype are varied in the order listed, so moving an entry changes which variant it gets.
  static const std::vector<Folder> folders = {
      {"Bass", {{"Analog Saw Bass", SawBass},    {"Round Pulse Bass", PulseBass}, {"Deep Sub", SubBass},
                {"Acid Line", AcidBass},         {"Sync Growl", SyncBass},        {"Finger Pluck", PluckBass},
                {"Fat Unison Bass", UnisonBass}, {"Resonant Square", ResoBass},   {"Dark Saw Bass", SawBass},
                {"Hollow Pulse", PulseBass},     {"Sub Floor", SubBass},          {"Squelch", AcidBass},
                {"Sync Punch", SyncBass},        {"Muted Pluck", PluckBass},      {"Wide Unison Bass", UnisonBass},
                {"Rubber Bass", ResoBass},       {"Bright Saw Bass", SawBass},    {"Electro Pulse", PulseBass},
                {"Sine Sub", SubBass},           {"Acid Slide", AcidBass},        {"Metal Sync Bass", SyncBass},
                {"Wood Pluck", PluckBass},       {"Detuned Stack", UnisonBass},   {"Funk Reso", ResoBass},
                {"Rounded Saw", SawBass},        {"Pedal Pulse", PulseBass},      {"Low Triangle", SubBass},
                {"Night Acid", AcidBass}}},
      {"Brass & Poly",
       {{"Brass Section", Brass},
        {"Soft Horns", Brass},
        {"Bright Brass", Brass},
        {"Fanfare", Brass},
        {"Brass Swell", Brass},
        {"Mellow Brass", Brass},
        {"Poly Saw", PolySynth},
        {"Classic Poly", PolySynth},
        {"Pulse Poly", PolySynth},
        {"Glass Poly", PolySynth},
        {"Wide Poly", PolySynth},
        {"Warm Poly", PolySynth},
        {"Chord Stab", Stab},
        {"House Stab", Stab},
        {"Short Stab", Stab},
        {"Funk Stab", Stab}}},
      {"Keyboard",
       {{"Tine Piano", EPiano},
        {"Soft EP", EPiano},
        {"Bell EP", EPiano},
        {"Dark EP", EPiano},
        {"Clavi", Clav},
        {"Funky Clav", Clav},
        {"Muted Clav", Clav},
        {"Bright Clav", Clav},
        {"Square Organ", Organ},
        {"Perc Organ", Organ},
        {"Reed Organ", Organ},
        {"Soft Organ", Organ},
        {"Harpsichord", Harpsi},
        {"Plucked Keys", Harpsi},
        {"Spinet", Harpsi},
        {"Toy Piano", Harpsi}}},
      {"Lead", {{"Saw Lead", SawLead},        {"Soft Saw Lead", SawLead},  {"Portamento Lead", SawLead},
                {"Screaming Lead", SawLead},  {"Dark Lead", SawLead},      {"Vibrato Lead", SawLead},
                {"Square Lead", SquareLead},  {"Hollow Lead", SquareLead}, {"Chip Lead", SquareLead},
                {"Whistle Lead", SquareLead}, {"Pulse Lead", SquareLead},  {"Sync Lead", SyncLead},
                {"Sync Sweep", SyncLead},     {"Hard Sync", SyncLead},     {"Sync Scream", SyncLead},
                {"Sync Whistle", SyncLead},   {"Unison Lead", UnisonLead}, {"Stacked Lead", UnisonLead},
                {"Wide Lead", UnisonLead},    {"Thick Lead", UnisonLead},  {"Huge Lead", UnisonLead}}},
      {"Mallet & Bell",
       {{"Marimba", Marimba},
        {"Kalimba", Marimba},
        {"Log Drum", Marimba},
        {"Soft Mallet", Marimba},
        {"Vibraphone", Vibes},
        {"Tremolo Vibes", Vibes},
        {"Soft Vibes", Vibes},
        {"Bright Vibes", Vibes},
        {"Tubular Bell", Bell},
        {"Cross Mod Bell", Bell},
        {"Church Bell", Bell},
        {"Dark Bell", Bell},
        {"Glockenspiel", Glock},
        {"Music Box", Glock},
        {"Celesta", Glock},
        {"Crystal", Glock}}},
      {"Pad & Strings", {{"String Ensemble", Strings}, {"Slow Strings", Strings},  {"Bright Strings", Strings},
                         {"Chamber Strings", Strings}, {"Silk Strings", Strings},  {"Dark Strings", Strings},
                         {"Tremolo Strings", Strings}, {"Warm Pad", WarmPad},      {"PWM Pad", WarmPad},
                         {"Soft Pad", WarmPad},        {"Breathing Pad", WarmPad}, {"Analog Pad", WarmPad},
                         {"Velvet Pad", WarmPad},      {"Sweep Pad", SweepPad},    {"Filter Sweep", SweepPad},
                         {"Rising Pad", SweepPad},     {"Slow Sweep", SweepPad},   {"Resonant Sweep", SweepPad},
                         {"Dawn Pad", SweepPad},       {"Synth Choir", Choir},     {"Vox Pad", Choir},
                         {"Ahh Choir", Choir},         {"Distant Choir", Choir},   {"Glass Choir", Choir},
                         {"Dual Strings", DualPad},    {"Layered Pad", DualPad},   {"Octave Layer", DualPad},
                         {"Deep Layer", DualPad},      {"Wide Layer", DualPad}}},
      {"SE & Percussions",
       {{"Noise Sweep", NoiseSweep},
        {"Riser", NoiseSweep},
        {"Noise Wash", NoiseSweep},
        {"Ocean", NoiseSweep},
        {"Zap", Zap},
        {"Laser", Zap},
        {"Pew", Zap},
        {"Drop", Zap},
        {"Synth Kick", Drum, 0},
        {"Tom", Drum},
        {"Low Tom", Drum, 1},
        {"Conga", Drum, 3},
        {"Hi-Hat", HiHat},
        {"Shaker", HiHat},
        {"Snare Noise", HiHat},
        {"Open Hat", HiHat},
        {"Wind", Wind},
        {"Storm", Wind},
        {"Howl", Wind},
        {"Breeze", Wind},
        {"Random Bleeps", Bleeps},
        {"Computer", Bleeps},
        {"Sample Hold", Bleeps},
        {"Robot Talk", Bleeps}}},
      {"Woodwinds",
       {{"Flute", Flute},
        {"Pan Flute", Flute},
        {"Clarinet", Clarinet},
        {"Low Reed", Clarinet, 1},
        {"Oboe", Oboe},
        {"Saxophone", Sax}}},
  };
  return folders;
}

struct Designer
{
  // The whole folder name, including its leading "- ", which PresetRegister uses to tell designer
  // folders from category folders.
  const char* folder;
  Style style;
  // Preset k of a designer takes adjective k / archetypes.size() and archetype k %
  // archetypes.size(), so the two lists together must cover its preset count.
  std::vector<const char*> adjectives;
  std::vector<Entry> archetypes; // the entry's name is the sound word
};

const std::vector<Designer>& Designers()
{
  // DesignFactoryPresets pairs designers with its counts array by position. Each designer's count
  // exactly fills adjectives × archetypes: 7 × 10 = 70, 4 × 8 = 32 and 10 × 11 = 110.
  static const std::vector<Designer> designers = {
      {"- Ada Voss",
       Vintage,
       {"Velvet", "Amber", "Dusty", "Mellow", "Golden", "Faded", "Cozy"},
       {{"Saw Bass", SawBass},
        {"Pad", WarmPad},
        {"Brass", Brass},
        {"Tines", EPiano},
        {"Strings", Strings},
        {"Square Lead", SquareLead},
        {"Organ", Organ},
        {"Vibes", Vibes},
        {"Poly", PolySynth},
        {"Pluck Bass", PluckBass}}},
      {"- Bruno Keel",
       Club,
       {"Razor", "Hard", "Neon", "Steel"},
       {{"Acid Bass", AcidBass},
        {"Unison Lead", UnisonLead},
        {"Stab", Stab},
        {"Sync Lead", SyncLead},
        {"Zap", Zap},
        {"Stack Bass", UnisonBass},
        {"Sweep", SweepPad},
        {"Bleeps", Bleeps}}},
      {"- Celia Marr",
       Cinema,
       {"Glass", "Distant", "Aurora", "Silver", "Hollow", "Northern", "Quiet", "Drifting", "Frozen", "Lunar"},
       {{"Strings", Strings},
        {"Sweep", SweepPad},
        {"Choir", Choir},
        {"Bell", Bell},
        {"Glock", Glock},
        {"Rise", NoiseSweep},
        {"Layers", DualPad},
        {"Flute", Flute},
        {"Sub Bass", SubBass},
        {"Marimba", Marimba},
        {"Wind", Wind}}},
  };
  return designers;
}

bool Contains(const std::string& text, const char* word)
{
  // A case-sensitive substring match, so "Sub Bass" and "Stack Bass" both contain "Bass", while
  // "bass" would not match.
  return text.find(word) != std::string::npos;
}
} // namespace

int PresetRegister(const std::string& path)
{
  // The folder is the text before the first slash and the name is the rest. With no slash, both
  // are the whole path, because npos + 1 wraps to 0.
  const std::string folder = path.substr(0, path.find('/'));
  const std::string name = path.substr(path.find('/') + 1);
  // The Bass folder gives 36, the Lead, Mallet & Bell and Woodwinds folders give 72, and any other
  // folder gives 60, as with "Keyboard/Clavi.onp".
  if (folder == "Bass")
    return 36;
  if (folder == "Lead" || folder == "Mallet & Bell" || folder == "Woodwinds")
    return 72;
  // Designer folders start with "- " and are sorted by words in the preset name: "Amber Saw Bass"
  // gets 36, "Lunar Bell" 72, and "Velvet Pad" falls through to 60.
  if (folder.rfind("- ", 0) == 0)
  {
    if (Contains(name, "Bass"))
      return 36;
    if (Contains(name, "Lead") || Contains(name, "Bell") || Contains(name, "Vibes") || Contains(name, "Glock") ||
        Contains(name, "Flute"))
      return 72;
  }
  return 60;
}

std::vector<DesignedPreset> DesignFactoryPresets()
{
  std::vector<DesignedPreset> out;
  for (const Folder& f : CategoryFolders())
  {
    // seen counts how many entries of each archetype this folder has produced and restarts for
    // each folder. So the n-th SawBass in Bass gets variant n − 1, and the first one is unvaried.
    std::map<int, int> seen;
    for (const Entry& e : f.entries)
    {
      PatchDesign p = Archetype(e.arch);
      Vary(p, seen[e.arch]++);
      // The entry's octave replaces the archetype's on both layers. It is 2 unless the entry names
      // another value.
      p.octave = p.lowerOctave = e.octave;
      const std::string path = std::string(f.name) + "/" + e.name + ".onp";
      out.push_back({path, p, PresetRegister(path)});
    }
  }
  // Counts pair with Designers() by position, so the two lists must keep the same length and
  // order.
  const int counts[] = {70, 32, 110};
  int d = 0;
  for (const Designer& des : Designers())
  {
    const int n = counts[d++];
    const int a = static_cast<int>(des.archetypes.size());
    // Throws when the adjectives cannot name n distinct presets, because v = k / a must stay below
    // the number of adjectives.
    if (static_cast<int>(des.adjectives.size()) * a < n)
      throw std::logic_error("designer table too small");
    for (int k = 0; k < n; ++k)
    {
      // Archetypes cycle fastest. With 10 archetypes, k = 13 takes archetype 3 and v = 1, the
      // second adjective, which for the first designer gives "Amber Tines".
      const Entry& e = des.archetypes[static_cast<size_t>(k % a)];
      const int v = k / a;
      PatchDesign p = Archetype(e.arch);
      // Designer presets use variant v + 1, so none of them is a bare archetype. The style follows
      // the variation, so it works on the varied values.
      Vary(p, v + 1);
      ApplyStyle(p, des.style, v);
      const std::string path =
          std::string(des.folder) + "/" + des.adjectives[static_cast<size_t>(v)] + " " + e.name + ".onp";
      out.push_back({path, p, PresetRegister(path)});
    }
  }
  // Sorted by the byte order of the path. A leading "-" sorts before capital letters, so the
  // designer folders come first in the table.
  std::sort(out.begin(), out.end(), [](const DesignedPreset& x, const DesignedPreset& y) { return x.path < y.path; });
  return out;
}

} // namespace odl::factory
