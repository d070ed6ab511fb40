#pragma once
// How a factory preset is played when its level is set and checked, and the
// level it gets from that: the way a musician first tries a sound, at the
// default settings (Master at its default, no oversampling, the smallest
// polyphony), with the preset's own effects:
// - a polyphonic preset plays the chord C3 E3 G3 C4 (MIDI notes 48, 52, 55,
//   60), whatever its register;
// - a preset whose sounding layers are all Solo or Unison plays one note at
//   its register;
// - velocity 100, held for 2 s, then 2 s of release at 48 kHz.
//
// A voice keeps its oscillators' phases from the notes it played before, and
// the LFOs run freely, so what was played before moves a preset's peak by
// several dB (and its loudness by a few). The audition is therefore played
// after each of kHistoryCount histories, each as the program meets it:
// - history 0, a new instance: the engine is reset after the load, every
//   oscillator and LFO at its starting phase;
// - histories 1 and on, after an earlier phrase: another sound (a plain
//   patch with a second oscillator a little more than an octave up, a noise
//   tone and fast LFOs) plays eight notes for a while, fixed for each
//   history by a seed; when it has died away the preset is loaded as the
//   program loads it and played without a reset, so every oscillator, LFO
//   and the noise source start where that phrase left them.
// Its loudness is that of all the histories' auditions played one after the
// other, K-weighted and gated (LoudnessMeter); its peaks, as samples and as
// true peaks, the highest of any history. Everything is measured with
// "Patch Volume" at 0 dB: the gain after the effects is linear, so the
// figures at a level are those at 0 dB plus the level.
//
// Shared by odl_factory_preset_levels, which writes the levels, and the test
// that plays every preset: both hear the embedded documents, loaded as the
// program loads them. Not part of the product.

#include <array>
#include <cstddef>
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
// How far apart the set's loudness may lie: all of it, and its middle 80 %
// (a tenth left out at either end).
constexpr double kLoudnessRangeLu = 14.0;
constexpr double kMiddleLoudnessRangeLu = 6.0;
// The rate the audition is played and measured at.
constexpr double kAuditionSampleRate = 48000.0;
// "Patch Volume": its range and step in dB.
constexpr double kPatchVolumeMinDb = -12.0;
constexpr double kPatchVolumeMaxDb = 12.0;
constexpr double kPatchVolumeStepDb = 0.5;

// The chord of a polyphonic preset, and the playing histories.
constexpr std::array<int, 4> kAuditionChord{48, 52, 55, 60};
constexpr int kHistoryCount = 8;

struct HistoryFigures
{
  double loudnessLufs = 0.0;
  double samplePeakDb = 0.0;
  double truePeakDb = 0.0;
};

struct AuditionResult
{
  std::string path;
  double volumeDb = 0.0; // the preset's "Patch Volume" in the embedded table
  bool chord = false;
  // At 0 dB "Patch Volume": each history's audition, and over all of them
  // the loudness of the auditions one after the other and the highest peaks.
  std::vector<HistoryFigures> histories;
  double loudnessLufs = 0.0;
  double samplePeakDb = 0.0;
  double truePeakDb = 0.0;
  int peakHistory = 0; // the history with the highest true peak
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

// Plays a row of the embedded factory table on the plug-in object (running
// at kAuditionSampleRate) after its first `histories` histories, in order.
AuditionResult AuditionFactoryPreset(Ondrel& plug, size_t row, int histories = kHistoryCount);

// The rows from `first` to before `end`, spread over threads. The rows are
// played in groups of kPresetsPerObject, each group on a new plug-in object:
// noise registers and free-running modulation carry over from one sound to
// the next, so a fixed grouping makes every run measure a row the same
// whatever the number of threads and whichever rows are asked for; `first`
// and `end` lie on the groups' bounds (or `end` at the end of the table). A
// new object for every preset would cost more than playing it (each zeroes
// some 60 MB of effect memory). The caller has set a timer factory of manual
// timers (IPlugAPIBase::SetTimerFactory) for the whole run.
constexpr size_t kPresetsPerObject = 8;
std::vector<AuditionResult> AuditionFactoryPresets(unsigned threads, size_t first, size_t end);
std::vector<AuditionResult> AuditionFactoryPresets(unsigned threads);

// The "Patch Volume" of a preset from its audition: the target loudness in
// steps of the parameter, lowered where the highest true peak would pass the
// ceiling, within the parameter's range.
PresetLevel LevelForAudition(const AuditionResult& a);

// The line of levels.tsv for a preset at a level (no line feed): its path,
// a tab and the level in dB (all the generator reads), then "chord" or
// "note", its loudness (LUFS), highest sample peak (dBFS) and true peak
// (dBTP) at that level, and "ceiling" or "range" where the peak ceiling or
// the parameter's range kept it from the target.
std::string LevelsRow(const AuditionResult& a, const PresetLevel& level);

// A line of levels.tsv read back; false for a comment or a line that is not
// a row.
struct LevelsRowFields
{
  std::string path;
  double volumeDb = 0.0;
  std::string kind; // "chord" or "note"
  double loudnessLufs = 0.0;
  double samplePeakDb = 0.0;
  double truePeakDb = 0.0;
  std::string limit; // "", "ceiling" or "range"
};
bool ParseLevelsRow(const std::string& line, LevelsRowFields& row);

} // namespace odl::factory
