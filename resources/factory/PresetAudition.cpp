/*
 * Plays embedded factory presets on a plug-in object, measures them with LoudnessMeter, turns the
 * figures into a "Patch Volume" level, and writes and reads back the rows of levels.tsv.
 * AuditionFactoryPresets hands out fixed groups of rows to worker threads, each group on a new
 * object, and calls AuditionFactoryPreset for each row. That call takes the preset's document at 0
 * dB once, then for each history plays the earlier phrase (if any), loads the preset and renders
 * the held and released notes into a per-history meter and a programme meter. LevelForAudition
 * derives the level from the result, and LevelsRow formats it in the layout ParseLevelsRow reads.
 */
#include "PresetAudition.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "FactorySoundDesign.h"
#include "LoudnessMeter.h"
#include "core/ParamIndex.h"
#include "documents/DocumentApplier.h"
#include "documents/DocumentKeys.h"
#include "documents/FactoryPresets.h"
#include "platform/IPlugMidi.h"

namespace odl::factory
{

namespace
{
// The meter only measures at its own rate, so a change to either constant fails the build here
// rather than giving wrong figures.
static_assert(kAuditionSampleRate == LoudnessMeter::kSampleRate);
constexpr int kVelocity = 100;
constexpr int kHeldFrames = 2 * LoudnessMeter::kSampleRate;
constexpr int kReleaseFrames = 2 * LoudnessMeter::kSampleRate;
// 10 ms at 48 kHz, and also the size of Render's stack buffers, so no block may be longer.
constexpr int kBlockFrames = 480;
// Silence after a load, longer than its fade (40 ms).
constexpr int kFadeFrames = LoudnessMeter::kSampleRate / 10;
// The earlier phrase: eight notes (one for each voice the audition can take
// at the smallest polyphony) from C2 up five octaves, held from 40 to 300 ms;
// then at most 1 s for the sound to die away.
constexpr int kPhraseNotes = 8;
// Notes run from 36 to 36 + 59 = 95.
constexpr int kPhraseLowestNote = 36;
constexpr int kPhraseNoteSpan = 60;
// Held length is 1920 frames plus up to 12479 more, so between 40 ms and just under 300 ms.
constexpr int kPhraseShortestFrames = LoudnessMeter::kSampleRate / 25;
constexpr int kPhraseFrameSpan = LoudnessMeter::kSampleRate * 26 / 100;
constexpr int kPhraseEndFrames = LoudnessMeter::kSampleRate;

// Solo, Unison-1 and Unison-2: sounds played one key at a time.
bool IsMonophonic(const Ondrel& plug, int assignIndex)
{
  // Assign-mode values 0 to 2 count as monophonic, anything above as polyphonic.
  return plug.GetParam(assignIndex)->Int() <= 2;
}

// Renders frames in blocks, into each meter given.
void Render(Ondrel& plug, int frames, std::initializer_list<LoudnessMeter*> meters = {})
{
  double left[kBlockFrames], right[kBlockFrames];
  double* outs[2] = {left, right};
  for (int done = 0; done < frames; done += kBlockFrames)
  {
    // The last block takes the remainder: 1930 frames become four blocks of 480 and one of 10.
    const int n = std::min(kBlockFrames, frames - done);
    plug.ProcessBlock(nullptr, outs, n);
    // Outgoing MIDI is dropped after every block, so it never piles up during a long render.
    plug.ClearOutgoingMidi();
    for (LoudnessMeter* m : meters)
      m->Add(left, right, static_cast<size_t>(n));
  }
}

void Play(Ondrel& plug, const std::vector<int>& notes, bool on)
{
  iplug::IMidiMsg m;
  for (int note : notes)
  {
    if (on)
      m.MakeNoteOnMsg(note, kVelocity, 0);
    else
      m.MakeNoteOffMsg(note, 0);
    // Every message is sent at offset 0, so the whole list starts or ends together at the next
    // block.
    plug.ProcessMidiMsg(m);
  }
}

bool AnyVoiceSounds(const Ondrel& plug)
{
  // Both layers are checked, and the loop stops at the first active voice.
  for (int v = 0; v < dsp::LayerEngine::kNumVoices; ++v)
    if (plug.UpperLayer().GetVoice(v).IsActive() || plug.LowerLayer().GetVoice(v).IsActive())
      return true;
  return false;
}

// Loads a patch document as "loadPatch" does and lets the load's fade pass.
void Load(Ondrel& plug, const nlohmann::json& document)
{
  // The values the load fills in are not used; only the load's effect on the object matters.
  nlohmann::json values = nlohmann::json::object();
  LoadPatchDocument(plug, document, values);
  Render(plug, kFadeFrames);
}

const char* KeyOf(const ParamKeyRow* table, int count, int index)
{
  // Linear search; an index missing from the table throws instead of writing a null key.
  for (int i = 0; i < count; ++i)
    if (table[i].index == index)
      return table[i].key;
  throw std::logic_error("no document key for a parameter");
}

// The sound of the earlier phrases: the built-in initial patch whose
// upper tone's second oscillator sounds a 4' and 30 cents above the first
// (so that the two oscillators of a voice end at unrelated phases, and at
// other ones than the octaves and unisons of the presets), whose lower
// tone's second oscillator is noise (so that the shared noise source runs
// on), with releases that end at once and the fastest LFOs.
nlohmann::json HistorySound(const Ondrel& plug)
{
  nlohmann::json doc = nlohmann::json::parse(kInitPatchDocument);
  nlohmann::json& patch = doc["patch"];
  // Plain values are turned into normalised ones through each parameter, the form the document
  // stores.
  auto set = [&plug](nlohmann::json& params, const char* key, int index, double plain)
  { params[key] = plug.GetParam(index)->ToNormalized(plain); };
  for (int index : {kLfo2Rate, kLowerLfo2Rate})
    set(patch["params"], KeyOf(kPatchParamKeyTable, kPatchParamKeyCount, index), index, plug.GetParam(index)->GetMax());
  for (const char* tone : {"toneA", "toneB"})
  {
    nlohmann::json& params = patch[tone]["params"];
    auto toneSet = [&](int toneIndex, double plain)
    {
      // Both tones take the upper tone's parameter, so the key and the normalisation come from the
      // upper tone for toneA and for toneB.
      const int index = kUpperTone + toneIndex;
      set(params, KeyOf(kToneParamKeyTable, kToneParamKeyCount, index), index, plain);
    };
    toneSet(kToneVco2Range, 4); // 4'
    toneSet(kToneVco2Fine, 30.0);
    toneSet(kToneVco2Wave, std::string(tone) == "toneB" ? 3 : 1); // noise, sawtooth
    toneSet(kToneEnv1Release, plug.GetParam(kUpperTone + kToneEnv1Release)->GetMin());
    toneSet(kToneEnv2Release, plug.GetParam(kUpperTone + kToneEnv2Release)->GetMin());
    toneSet(kToneLfoRate, plug.GetParam(kUpperTone + kToneLfoRate)->GetMax());
  }
  return doc;
}

// A small fixed generator (SplitMix64), so that a history is the same on
// every build.
uint64_t NextRandom(uint64_t& state)
{
  // The state advances on every call, so one seed always yields the same sequence of values.
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The earlier phrase of a history, up to the moment its sound has died away.
void PlayEarlierPhrase(Ondrel& plug, int history)
{
  // The seed is the history number, so history h plays the same phrase on every run and in every
  // thread.
  uint64_t seed = static_cast<uint64_t>(history);
  std::vector<int> notes;
  while (static_cast<int>(notes.size()) < kPhraseNotes)
  {
    const int note = kPhraseLowestNote + static_cast<int>(NextRandom(seed) % kPhraseNoteSpan);
    // Repeated notes are skipped until eight different ones are drawn; with 60 possible notes the
    // loop ends.
    if (std::find(notes.begin(), notes.end(), note) == notes.end())
      notes.push_back(note);
  }
  const int held = kPhraseShortestFrames + static_cast<int>(NextRandom(seed) % kPhraseFrameSpan);

  Load(plug, HistorySound(plug));
  Play(plug, notes, true);
  Render(plug, held);
  Play(plug, notes, false);
  // Waits block by block until no voice is active, giving up after 100 blocks (48000 frames).
  for (int waited = 0; AnyVoiceSounds(plug) && waited < kPhraseEndFrames; waited += kBlockFrames)
    Render(plug, kBlockFrames);
}

// The preset's document at 0 dB "Patch Volume", and the level it holds.
nlohmann::json DocumentAtUnity(const Ondrel& plug, size_t row, double& storedDb)
{
  nlohmann::json doc = nlohmann::json::parse(kFactoryPresetTable[row].document);
  nlohmann::json& volume = doc["patch"]["params"][KeyOf(kPatchParamKeyTable, kPatchParamKeyCount, kPatchVolume)];
  const iplug::IParam* param = plug.GetParam(kPatchVolume);
  // The stored level is read before the value is overwritten; only the parsed copy changes, not
  // the table.
  storedDb = param->FromNormalized(volume.get<double>());
  volume = param->ToNormalized(0.0);
  return doc;
}

std::string Number(double v, int decimals)
{
  char text[32];
  std::snprintf(text, sizeof(text), "%.*f", decimals, v);
  return text;
}
} // namespace

std::vector<int> AuditionNotes(const Ondrel& plug, int registerNote)
{
  // With the whole keyboard in use, only the upper assign mode decides; otherwise both layers must
  // be monophonic.
  const bool wholeKeyboard = plug.GetParam(kKeyMode)->Int() == 0;
  const bool mono = IsMonophonic(plug, kAssignMode) && (wholeKeyboard || IsMonophonic(plug, kLowerAssignMode));
  if (mono)
    return {registerNote};
  return {kAuditionChord.begin(), kAuditionChord.end()};
}

AuditionResult AuditionFactoryPreset(Ondrel& plug, size_t row, int histories)
{
  if (plug.GetSampleRate() != kAuditionSampleRate)
    throw std::invalid_argument("the audition runs at 48 kHz");
  if (histories < 1 || histories > kHistoryCount)
    throw std::invalid_argument("no such history");
  AuditionResult result;
  result.path = kFactoryPresetTable[row].path;
  const nlohmann::json preset = DocumentAtUnity(plug, row, result.volumeDb);
  LoudnessMeter programme;
  for (int h = 0; h < histories; ++h)
  {
    // History 0 plays no phrase; the reset after its load puts every phase at its start.
    if (h > 0)
      PlayEarlierPhrase(plug, h);
    Load(plug, preset);
    if (h == 0)
      plug.OnReset();

    // Computed after each load because it depends on the loaded preset's modes.
    const std::vector<int> notes = AuditionNotes(plug, PresetRegister(result.path));
    result.chord = notes.size() > 1;
    LoudnessMeter meter;
    Play(plug, notes, true);
    // The programme meter keeps running across histories: each audition is 4 s, exactly 40 of its
    // 100 ms steps, so the steps line up at every boundary.
    Render(plug, kHeldFrames, {&meter, &programme});
    Play(plug, notes, false);
    Render(plug, kReleaseFrames, {&meter, &programme});
    result.histories.push_back({meter.IntegratedLufs(), meter.SamplePeakDb(), meter.TruePeakDb()});
  }
  result.loudnessLufs = programme.IntegratedLufs();
  result.samplePeakDb = -std::numeric_limits<double>::infinity();
  result.truePeakDb = -std::numeric_limits<double>::infinity();
  for (int h = 0; h < histories; ++h)
  {
    const HistoryFigures& f = result.histories[static_cast<size_t>(h)];
    result.samplePeakDb = std::max(result.samplePeakDb, f.samplePeakDb);
    // Strictly greater, so on a tie the earliest history wins, and history 0 stays chosen when
    // every peak is minus infinity.
    if (f.truePeakDb > result.truePeakDb)
    {
      result.truePeakDb = f.truePeakDb;
      result.peakHistory = h;
    }
  }
  return result;
}

std::vector<AuditionResult> AuditionFactoryPresets(unsigned threads, size_t first, size_t end)
{
  // For example, with groups of 8, first 16 and end 40 pass, as does end equal to the table's
  // size; first 12 throws.
  if (first > end || end > kFactoryPresetCount || first % kPresetsPerObject != 0 ||
      (end % kPresetsPerObject != 0 && end != kFactoryPresetCount))
    throw std::invalid_argument("rows off the groups' bounds");
  std::vector<AuditionResult> results(end - first);
  const size_t firstGroup = first / kPresetsPerObject;
  // Rounds up so that a short last group is still played: an end of 83 gives 11.
  const size_t endGroup = (end + kPresetsPerObject - 1) / kPresetsPerObject;
  // Each worker takes groups with an atomic increment, so every group is played once and the
  // workers write separate entries of results without a lock.
  std::atomic<size_t> next{firstGroup};
  std::vector<std::thread> workers;
  // A count of 0 still starts one worker.
  for (unsigned t = 0; t < std::max(1u, threads); ++t)
  {
    workers.emplace_back(
        [&]
        {
          for (size_t g = next++; g < endGroup; g = next++)
          {
            auto plug = std::make_unique<Ondrel>(iplug::InstanceInfo{});
            plug->SetSampleRate(kAuditionSampleRate);
            plug->OnReset();
            // The last group stops at end rather than at a full group.
            const size_t stop = std::min(end, (g + 1) * kPresetsPerObject);
            for (size_t row = g * kPresetsPerObject; row < stop; ++row)
              results[row - first] = AuditionFactoryPreset(*plug, row);
          }
        });
  }
  // Results are only complete once every worker has finished.
  for (std::thread& w : workers)
    w.join();
  return results;
}

std::vector<AuditionResult> AuditionFactoryPresets(unsigned threads)
{
  return AuditionFactoryPresets(threads, 0, kFactoryPresetCount);
}

PresetLevel LevelForAudition(const AuditionResult& a)
{
  // Example: loudness -23.3 and true peak -4.0 give wanted 4.3 and room 2.8; 2.8 rounds to 3.0,
  // which is above room, so 2.5; since 2.5 is below the rounded 4.5, the ceiling wins.
  const double wanted = kTargetLoudnessLufs - a.loudnessLufs;
  const double room = kTruePeakCeilingDbtp - a.truePeakDb;
  auto steps = [](double db) { return std::round(db / kPatchVolumeStepDb) * kPatchVolumeStepDb; };
  double db = steps(std::min(wanted, room));
  if (db > room)
    db -= kPatchVolumeStepDb;
  PresetLevel level;
  level.ceilingWins = db < std::min(steps(wanted), kPatchVolumeMaxDb);
  // Set on its own, whatever ceilingWins is; LevelsRow shows "ceiling" first when both hold.
  level.rangeLimits = wanted > kPatchVolumeMaxDb || wanted < kPatchVolumeMinDb;
  level.volumeDb = std::clamp(db, kPatchVolumeMinDb, kPatchVolumeMaxDb) + 0.0; // never -0, which prints as "-0.0"
  return level;
}

std::string LevelsRow(const AuditionResult& a, const PresetLevel& level)
{
  const double v = level.volumeDb;
  const char* limit = level.ceilingWins ? "ceiling" : (level.rangeLimits ? "range" : "");
  std::string row = a.path + '\t' + Number(v, 1) + '\t' + (a.chord ? "chord" : "note") + '\t' +
                    Number(a.loudnessLufs + v, 2) + '\t' + Number(a.samplePeakDb + v, 2) + '\t' +
                    Number(a.truePeakDb + v, 2);
  // The last field is only added when it has text, so a row has 6 or 7 fields, the counts
  // ParseLevelsRow accepts.
  if (*limit)
    row += std::string("\t") + limit;
  return row;
}

bool ParseLevelsRow(const std::string& line, LevelsRowFields& row)
{
  if (line.empty() || line[0] == '#')
    return false;
  std::vector<std::string> fields;
  std::istringstream in(line);
  // A line that ends in a tab gives no empty last field, because getline fails when it reads
  // nothing at the end.
  for (std::string f; std::getline(in, f, '\t');)
    fields.push_back(f);
  if (fields.size() < 6 || fields.size() > 7)
    return false;
  auto number = [](const std::string& text, double& value)
  {
    std::istringstream s(text);
    // The classic locale keeps '.' as the decimal point, and the eof check rejects trailing text
    // such as "1.5x".
    s.imbue(std::locale::classic());
    return static_cast<bool>(s >> value) && s.eof();
  };
  row.path = fields[0];
  // The kind and limit fields are copied as they are, with no check of their text.
  row.kind = fields[2];
  row.limit = fields.size() == 7 ? fields[6] : "";
  return number(fields[1], row.volumeDb) && number(fields[3], row.loudnessLufs) &&
         number(fields[4], row.samplePeakDb) && number(fields[5], row.truePeakDb);
}

} // namespace odl::factory
