#include "PresetAudition.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "FactorySoundDesign.h"
#include "LoudnessMeter.h"
#include "core/ParamIndex.h"
#include "documents/DocumentApplier.h"
#include "documents/FactoryPresets.h"
#include "platform/IPlugMidi.h"

namespace odl::factory
{

namespace
{
static_assert(kAuditionSampleRate == LoudnessMeter::kSampleRate);
constexpr int kVelocity = 100;
constexpr int kHeldFrames = 2 * LoudnessMeter::kSampleRate;
constexpr int kReleaseFrames = 2 * LoudnessMeter::kSampleRate;
constexpr int kBlockFrames = 480;
// Silence after the load, longer than its fade (40 ms).
constexpr int kFadeFrames = LoudnessMeter::kSampleRate / 10;
constexpr int kLowestChordNote = 36;

// Solo, Unison-1 and Unison-2: sounds played one key at a time.
bool IsMonophonic(const Ondrel& plug, int assignIndex)
{
  return plug.GetParam(assignIndex)->Int() <= 2;
}

void Render(Ondrel& plug, int frames, LoudnessMeter& meter)
{
  double left[kBlockFrames], right[kBlockFrames];
  double* outs[2] = {left, right};
  for (int done = 0; done < frames; done += kBlockFrames)
  {
    plug.ProcessBlock(nullptr, outs, kBlockFrames);
    plug.ClearOutgoingMidi();
    meter.Add(left, right, kBlockFrames);
  }
}
} // namespace

std::vector<int> AuditionNotes(const Ondrel& plug, int registerNote)
{
  const bool wholeKeyboard = plug.GetParam(kKeyMode)->Int() == 0;
  const bool mono = IsMonophonic(plug, kAssignMode) && (wholeKeyboard || IsMonophonic(plug, kLowerAssignMode));
  if (mono)
    return {registerNote};
  const int root = std::max(kLowestChordNote, registerNote - 12);
  return {root, root + 4, root + 7, root + 12};
}

AuditionResult AuditionFactoryPreset(Ondrel& plug, size_t row, std::optional<double> volumeDb)
{
  if (plug.GetSampleRate() != kAuditionSampleRate)
    throw std::invalid_argument("the audition runs at 48 kHz");
  const std::string path = kFactoryPresetTable[row].path;
  nlohmann::json values = nlohmann::json::object();
  LoadPatchDocument(plug, nlohmann::json::parse(kFactoryPresetTable[row].document), values);
  if (volumeDb)
    plug.GetParam(kPatchVolume)->Set(*volumeDb); // the reset below applies it
  LoudnessMeter fade;                            // not measured
  Render(plug, kFadeFrames, fade);
  plug.OnReset();

  const std::vector<int> notes = AuditionNotes(plug, PresetRegister(path));
  LoudnessMeter meter;
  iplug::IMidiMsg m;
  for (int note : notes)
  {
    m.MakeNoteOnMsg(note, kVelocity, 0);
    plug.ProcessMidiMsg(m);
  }
  Render(plug, kHeldFrames, meter);
  for (int note : notes)
  {
    m.MakeNoteOffMsg(note, 0);
    plug.ProcessMidiMsg(m);
  }
  Render(plug, kReleaseFrames, meter);
  return {path,
          plug.GetParam(kPatchVolume)->Value(),
          notes.size() > 1,
          meter.IntegratedLufs(),
          meter.SamplePeakDb(),
          meter.TruePeakDb()};
}

std::vector<AuditionResult> AuditionFactoryPresets(unsigned threads, const std::vector<double>& volumesDb)
{
  std::vector<AuditionResult> results(kFactoryPresetCount);
  const size_t groups = (kFactoryPresetCount + kPresetsPerObject - 1) / kPresetsPerObject;
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < std::max(1u, threads); ++t)
  {
    workers.emplace_back(
        [&]
        {
          for (size_t g = next++; g < groups; g = next++)
          {
            auto plug = std::make_unique<Ondrel>(iplug::InstanceInfo{});
            plug->SetSampleRate(kAuditionSampleRate);
            plug->OnReset();
            const size_t end = std::min(kFactoryPresetCount, (g + 1) * kPresetsPerObject);
            for (size_t row = g * kPresetsPerObject; row < end; ++row)
              results[row] = AuditionFactoryPreset(
                  *plug, row, volumesDb.empty() ? std::nullopt : std::optional<double>(volumesDb.at(row)));
          }
        });
  }
  for (std::thread& w : workers)
    w.join();
  return results;
}

PresetLevel LevelForAudition(const AuditionResult& a)
{
  const double wanted = kTargetLoudnessLufs - (a.loudnessLufs - a.volumeDb);
  const double room = kTruePeakCeilingDbtp - (a.truePeakDb - a.volumeDb);
  auto steps = [](double db) { return std::round(db / kPatchVolumeStepDb) * kPatchVolumeStepDb; };
  double db = steps(std::min(wanted, room));
  if (db > room)
    db -= kPatchVolumeStepDb;
  PresetLevel level;
  level.ceilingWins = db < std::min(steps(wanted), kPatchVolumeMaxDb);
  level.rangeLimits = wanted > kPatchVolumeMaxDb || wanted < kPatchVolumeMinDb;
  level.volumeDb = std::clamp(db, kPatchVolumeMinDb, kPatchVolumeMaxDb);
  return level;
}

} // namespace odl::factory
