#pragma once
// How a factory preset is played when its level is set and checked, and the
// level it gets from that: the way a musician first tries a sound, at the
// default settings (Master at its default, no oversampling, the smallest
// polyphony), with the preset's own effects:
// - a polyphonic preset plays a C major chord of four notes (C, E, G, C) in
//   the octave below its register, never lower than MIDI note 36 (a closer
//   chord in the bass is mud that no one plays);
// - a preset whose sounding layers are all Solo or Unison plays one note at
//   its register;
// - velocity 100, held for 2 s, then 2 s of release at 48 kHz.
// Its loudness is measured K-weighted and gated (LoudnessMeter), its peaks
// as samples and as true peaks.
//
// Shared by odl_factory_preset_levels, which writes the levels, and the test
// that plays every preset: both hear the embedded documents, loaded as the
// program loads them. Not part of the product.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/Ondrel.h"

namespace odl::factory
{

// The level every preset is brought to, and the highest true peak its
// audition may reach. The ceiling keeps a guard of 0.2 dB below -1 dBTP so
// that a build that rounds floating point differently stays below -1 dBTP.
constexpr double kTargetLoudnessLufs = -19.0;
constexpr double kTruePeakCeilingDbtp = -1.2;
// The rate the audition is played and measured at.
constexpr double kAuditionSampleRate = 48000.0;
// "Patch Volume": its range and step in dB.
constexpr double kPatchVolumeMinDb = -12.0;
constexpr double kPatchVolumeMaxDb = 12.0;
constexpr double kPatchVolumeStepDb = 0.5;

struct AuditionResult
{
  std::string path;
  double volumeDb = 0.0; // the preset's "Patch Volume", which the figures below include
  bool chord = false;
  double loudnessLufs = 0.0;
  double samplePeakDb = 0.0;
  double truePeakDb = 0.0;
};

struct PresetLevel
{
  double volumeDb = 0.0;
  bool ceilingWins = false; // the level stops below the target at the peak ceiling
  bool rangeLimits = false; // the target lies outside the range of "Patch Volume"
};

// The notes of the audition of the sound the plug-in object holds, from its
// key mode and assign modes and the preset's register.
std::vector<int> AuditionNotes(const Ondrel& plug, int registerNote);

// Loads a row of the embedded factory table into the plug-in object (running
// at kAuditionSampleRate), as "loadPatch" does, lets the load's fade pass,
// resets the engine (no tail of an earlier sound) and plays and measures the
// audition. With a volume, "Patch Volume" is set to it after the load.
AuditionResult AuditionFactoryPreset(Ondrel& plug, size_t row, std::optional<double> volumeDb = std::nullopt);

// Every row of the table, in table order, spread over threads; at the levels
// of the table, or with volumesDb (one per row) at those. The rows are
// played in groups of kPresetsPerObject, each group on a new plug-in object:
// noise registers and free-running oscillators and modulation carry over from
// one sound to the next, so a fixed grouping makes every run measure the same
// whatever the number of threads, and a new object for every preset would
// cost more than playing it (each zeroes some 60 MB of effect memory). The
// caller has set a timer factory of manual timers
// (IPlugAPIBase::SetTimerFactory) for the whole run.
constexpr size_t kPresetsPerObject = 8;
std::vector<AuditionResult> AuditionFactoryPresets(unsigned threads, const std::vector<double>& volumesDb = {});

// The "Patch Volume" of a preset whose audition measured a at the level
// a.volumeDb: the target loudness in steps of the parameter, lowered where the
// true peak would pass the ceiling, within the parameter's range. The tool
// measures at 0 dB: the absolute gate of the loudness measurement makes it
// depend a little on the level, and a level measured at 0 dB is the same
// whatever the table held before.
PresetLevel LevelForAudition(const AuditionResult& a);

} // namespace odl::factory
