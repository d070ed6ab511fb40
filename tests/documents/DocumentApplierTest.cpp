/*
 * Checks what LoadPatchDocument, LoadToneDocument and ApplyParamKeys do to a DocumentOndrel and
 * which parameters they report in the values object. In that object the keys are parameter indices
 * as decimal strings and the values are normalized; a plain sync division of 8 comes back as 8/21.
 * FullDocument gives every stored key one value, Indices reads the reported keys back as numbers
 * and CountIn counts them by index range, so most checks compare counts per range. The tests cover
 * missing, wrongly typed and non-finite entries, the lower performance copy, a tone loaded into
 * one layer, a load during a chord, and what reaches the page and the MKS-80 afterwards.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "DocumentTestSupport.h"
#include "core/ParamIndex.h"
#include "documents/DocumentApplier.h"
#include "documents/PatchDocument.h"
#include "hwlink/DirectMidiPort.h"
#include "tests/support/CaseName.h"

namespace odl::test
{
namespace
{

// Every stored parameter at a value other than its default.
nlohmann::json FullDocument(DocumentOndrel& plug, double value)
{
  nlohmann::json doc = BuildPatchDocument(plug);
  // Only the keys BuildPatchDocument wrote are overwritten: the patch section and both tone
  // sections. No key is added, so the document stores exactly what a save would.
  for (auto* section : {&doc["patch"]["params"], &doc["patch"]["toneA"]["params"], &doc["patch"]["toneB"]["params"]})
    for (auto& [key, v] : section->items())
      v = value;
  return doc;
}

// Each key must be a decimal index, because std::stoi throws on any other key.
std::set<int> Indices(const nlohmann::json& values)
{
  std::set<int> out;
  for (const auto& [key, v] : values.items())
    out.insert(std::stoi(key));
  return out;
}

int CountIn(const std::set<int>& s, int lo, int hi)
{
  // Both bounds are inclusive, so CountIn(s, 1, 16) can count up to 16 indices.
  return static_cast<int>(std::count_if(s.begin(), s.end(), [&](int i) { return i >= lo && i <= hi; }));
}

TEST(DocumentApplier, FxChainLockKeepsTheEffects)
{
  for (const bool locked : {false, true})
  {
    auto plug = DocumentOndrel::Make();
    // Each pass starts from a fresh object, so the locked pass sees none of the unlocked pass's
    // load.
    plug->SetPlain(kFxChainLock, locked ? 1 : 0);
    // Slot 2 gets a type and a value that differ from what the document brings, so the last two
    // checks show whether the load replaced them.
    plug->SetPlain(FxSlotTypeIndex(2), 4);
    plug->SetPlain(FxSlotValueIndex(2, 5), 0.25);
    nlohmann::json values = nlohmann::json::object();
    LoadPatchDocument(*plug, FullDocument(*plug, 0.6), values);
    const std::set<int> set = Indices(values);
    // Patch rows: 33 settings, plus 45 effect rows without the lock.
    EXPECT_EQ(CountIn(set, kFxSlotBase, kFxChainLock - 1), locked ? 0 : 45) << locked;
    // The three ranges hold 16, 13 and 4 indices, which adds up to 33.
    EXPECT_EQ(CountIn(set, 1, 16) + CountIn(set, 168, 180) + CountIn(set, 185, 188), 33) << locked;
    // The tone rows: 17..114 spans 98 indices, and 181..184 adds the four sync rows. The lock
    // changes neither count.
    EXPECT_EQ(CountIn(set, 17, 114) + CountIn(set, 181, 184), 102) << locked;
    EXPECT_EQ(plug->Plain(FxSlotValueIndex(2, 5)), locked ? 0.25 : 0.6) << locked;
    // Without the lock, the document's 0.6 on the type row replaces the 4 set before, and the type
    // reads back as 9.
    EXPECT_EQ(static_cast<int>(plug->Plain(FxSlotTypeIndex(2))), locked ? 4 : 9) << locked;
  }
}

TEST(DocumentApplier, MissingLowerPerformanceCopiesTheUpper)
{
  auto plug = DocumentOndrel::Make();
  nlohmann::json doc = FullDocument(*plug, 0.25);
  auto& params = doc["patch"]["params"];
  for (auto it = params.begin(); it != params.end();)
    it = it.key().rfind("patch.lower.", 0) == 0 ? params.erase(it) : std::next(it);
  // This moves the upper octave shift off 0.25, so the equality below shows a real copy and not a
  // shared value.
  params["patch.octaveShift"] = 1.0;
  nlohmann::json values = nlohmann::json::object();
  LoadPatchDocument(*plug, doc, values);
  for (int i = 0; i < kNumPatchParams; ++i)
  {
    EXPECT_EQ(plug->Plain(kLowerPatch + i), plug->Plain(kUpperPatch + i)) << i;
    // The copied lower values are reported too, so whoever reads values sees every lower change.
    EXPECT_TRUE(values.contains(std::to_string(kLowerPatch + i))) << i;
  }

  // With the first lower key present the other ten stay as they were.
  auto other = DocumentOndrel::Make();
  nlohmann::json doc2 = doc;
  doc2["patch"]["params"]["patch.lower.octaveShift"] = 0.0;
  // This is the default of a fresh object, taken before the load, so the check below proves the
  // load left it untouched.
  const double assignBefore = other->Plain(kLowerAssignMode);
  values = nlohmann::json::object();
  LoadPatchDocument(*other, doc2, values);
  EXPECT_EQ(other->Plain(kLowerOctaveShift), 0.0);
  EXPECT_EQ(other->Plain(kLowerAssignMode), assignBefore);
  EXPECT_FALSE(values.contains(std::to_string(kLowerAssignMode)));
}

TEST(DocumentApplier, MissingSyncKeysTakeTheirDefaults)
{
  auto plug = DocumentOndrel::Make();
  // Odd indices get 1 and even ones 3, which is off the defaults, so a key that was skipped
  // instead of reset would show.
  for (int i : {181, 182, 183, 184, 185, 186, 187, 188})
    plug->SetPlain(i, i % 2 ? 1 : 3);
  nlohmann::json doc = FullDocument(*plug, 0.5);
  for (const char* k : {"patch.lfo2Sync", "patch.lfo2SyncDiv", "patch.lower.lfo2Sync", "patch.lower.lfo2SyncDiv"})
    doc["patch"]["params"].erase(k);
  for (const char* tone : {"toneA", "toneB"})
  {
    doc["patch"][tone]["params"].erase("lfo1.sync");
    // A string on a sync division is treated like a missing key and resets to the default. This
    // differs from the tone values tested further down, which keep their old value.
    doc["patch"][tone]["params"]["lfo1.syncDiv"] = "1/4"; // not a number
  }
  nlohmann::json values = nlohmann::json::object();
  LoadPatchDocument(*plug, doc, values);
  for (int i : {181, 183, 185, 187})
  {
    EXPECT_EQ(plug->Plain(i), 0.0) << i;
    EXPECT_EQ(values[std::to_string(i)], 0.0) << i;
  }
  for (int i : {182, 184, 186, 188})
  {
    EXPECT_EQ(plug->Plain(i), 8.0) << i;
    // Plain 8 is reported in normalized form, as 8 over 21.
    EXPECT_DOUBLE_EQ(values[std::to_string(i)].get<double>(), 8.0 / 21.0) << i;
  }
}

struct ClampCase
{
  // The document value for patch.keyMode; it may be a number of any JSON kind.
  nlohmann::json value;
  // The plain key mode expected after the load.
  int keyMode;
  // The normalized value expected in the report, after clamping into 0..1.
  double reported;
};

class KeyModeClamp : public ::testing::TestWithParam<ClampCase>
{
};

TEST_P(KeyModeClamp, ReportsTheClampedValue)
{
  auto plug = DocumentOndrel::Make();
  nlohmann::json doc = BuildPatchDocument(*plug);
  doc["patch"]["params"]["patch.keyMode"] = GetParam().value;
  nlohmann::json values = nlohmann::json::object();
  LoadPatchDocument(*plug, doc, values);
  EXPECT_EQ(static_cast<int>(plug->Plain(kKeyMode)), GetParam().keyMode);
  // The report is read under "3", the index this test takes kKeyMode to have.
  EXPECT_DOUBLE_EQ(values["3"].get<double>(), GetParam().reported);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyModeClamp,
                         ::testing::Values(ClampCase{1.7, 3, 1.0}, ClampCase{0.4, 1, 0.4}, ClampCase{-3, 0, 0.0},
                                           ClampCase{1, 3, 1.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           // get<double> also converts the integer cases -3 and 1, so every case
                           // gets a number in its name.
                           return odl::test::CaseName("Value", c.value.template get<double>());
                         });

TEST(DocumentApplier, ValuesOfOtherTypesLeaveTheParameter)
{
  auto plug = DocumentOndrel::Make();
  // Off-default plain values, so a reset to the default would fail the checks below.
  plug->SetPlain(kUpperTone + kToneVcfCutoff, 1234.0);
  plug->SetPlain(kUpperTone + kToneVcfResonance, 0.3);
  plug->SetPlain(kUpperTone + kToneEnv1Attack, 50.0);
  nlohmann::json doc = BuildPatchDocument(*plug);
  auto& tone = doc["patch"]["toneA"]["params"];
  // Each of the four entries has a type other than number: string, null, boolean and object.
  tone["vcf.cutoff"] = "0.9";
  tone["vcf.resonance"] = nullptr;
  tone["env1.attack"] = true;
  tone["vca.level"] = nlohmann::json::object();
  nlohmann::json values = nlohmann::json::object();
  LoadPatchDocument(*plug, doc, values);
  EXPECT_NEAR(plug->Plain(kUpperTone + kToneVcfCutoff), 1234.0, 0.01);
  EXPECT_NEAR(plug->Plain(kUpperTone + kToneVcfResonance), 0.3, 1e-9);
  EXPECT_NEAR(plug->Plain(kUpperTone + kToneEnv1Attack), 50.0, 0.01);
  for (int off : {kToneVcfCutoff, kToneVcfResonance, kToneEnv1Attack, kToneVcaLevel})
    EXPECT_FALSE(values.contains(std::to_string(kUpperTone + off))) << off;
}

TEST(DocumentApplier, NonFiniteNumbersAreRefused)
{
  auto plug = DocumentOndrel::Make();
  // nlohmann::json stores NaN and infinity as floating-point numbers, so a check on the type alone
  // would let these two through.
  nlohmann::json params = {{"vcf.cutoff", std::nan("")}, {"vcf.resonance", INFINITY}};
  nlohmann::json values = nlohmann::json::object();
  const double cutoff = plug->Plain(kUpperTone + kToneVcfCutoff);
  // Offset 0 maps the tone keys onto the upper tone. The return value counts applied keys, and
  // here none may be applied.
  EXPECT_EQ(ApplyParamKeys(*plug, params, kToneParamKeyTable, kToneParamKeyCount, 0, values), 0);
  EXPECT_EQ(plug->Plain(kUpperTone + kToneVcfCutoff), cutoff);
  EXPECT_TRUE(values.empty());
}

double Rms(const std::vector<double>& x)
{
  double s = 0.0;
  for (double v : x)
    s += v * v;
  // This divides by the length, so it is only given rendered blocks, which are never empty.
  return std::sqrt(s / static_cast<double>(x.size()));
}

TEST(DocumentApplier, ToneIntoTheLowerLayerTouchesOnlyIt)
{
  auto plug = DocumentOndrel::Make();
  // Dual, the layers apart: the left channel is the upper layer, the right the lower.
  plug->SetParamFromDocument(kKeyMode, 1.0);
  plug->SetParamFromDocument(kStereo, 1.0);
  std::vector<double> l, r;
  // A short block is rendered before the note is played.
  plug->Render(64, l, r);
  plug->Note(true, 60);
  // 4800 frames is 0.1 s at the 48 kHz that Make uses by default.
  plug->Render(4800, l, r);
  const double upperBefore = Rms(l);
  ASSERT_GT(upperBefore, 1e-3);
  ASSERT_GT(Rms(r), 1e-3);

  nlohmann::json doc = FullDocument(*plug, 0.3);
  // Emptying toneB means the only tone source in the document is toneA.
  doc["patch"]["toneB"]["params"] = nlohmann::json::object(); // the source is the upper tone
  const nlohmann::json before = BuildPatchDocument(*plug);
  nlohmann::json values = nlohmann::json::object();
  // The loaded tone goes into the lower layer, so only 66..114 and the sync pair 183..184 may be
  // reported. That is 49 plus 2, which gives 51.
  LoadToneDocument(*plug, doc, true, false, values);
  const std::set<int> set = Indices(values);
  EXPECT_EQ(set.size(), 51u);
  EXPECT_EQ(CountIn(set, 66, 114), 49);
  EXPECT_EQ(CountIn(set, 183, 184), 2);
  const nlohmann::json after = BuildPatchDocument(*plug);
  EXPECT_EQ(after["patch"]["params"], before["patch"]["params"]);
  EXPECT_EQ(after["patch"]["toneA"], before["patch"]["toneA"]);
  EXPECT_NE(after["patch"]["toneB"], before["patch"]["toneB"]);

  // Two seconds on: the upper layer still holds its note, the lower one let go.
  for (int i = 0; i < 20; ++i)
    plug->Render(4800, l, r);
  // The upper note may drift by up to 30% in level, but it must not be cut.
  EXPECT_NEAR(Rms(l), upperBefore, 0.3 * upperBefore);
  EXPECT_LT(Rms(r), 1e-4);
}

TEST(DocumentApplier, MissingPatchMemberStillDoesTheWholeLoad)
{
  auto plug = DocumentOndrel::Make();
  // The two octave shifts start apart, so the lower one reading 4 afterwards proves it was copied
  // from the upper.
  plug->SetPlain(kOctaveShift, 4);
  plug->SetPlain(kLowerOctaveShift, 0);
  const nlohmann::json doc = {{"format", "com.ondrel.patch"}, {"kind", "patch"}};
  nlohmann::json values = nlohmann::json::object();
  LoadPatchDocument(*plug, doc, values);
  // Lower performance copied from the upper, eight sync defaults; nothing else.
  const std::set<int> set = Indices(values);
  // The 11 lower performance values copied from the upper plus the 8 sync keys reset to their
  // defaults.
  EXPECT_EQ(set.size(), 11u + 8u);
  EXPECT_EQ(plug->Plain(kLowerOctaveShift), 4.0);
}

TEST(DocumentApplier, LoadDuringAChordLandsInTheSilenceOfTheFade)
{
  // Two instruments play the same chord; one loads a new patch, the other
  // only fades the same way. Until the fade is silent both must sound alike:
  // the old notes are released and the new values take effect only then.
  auto loading = DocumentOndrel::Make();
  auto fading = DocumentOndrel::Make();
  nlohmann::json first = BuildPatchDocument(*loading);
  first["patch"]["toneA"]["params"]["vco1.wave"] = 0.0;
  first["patch"]["toneA"]["params"]["vco2.wave"] = 0.0;
  nlohmann::json second = first;
  second["patch"]["toneA"]["params"]["vco1.wave"] = 1.0;
  second["patch"]["toneA"]["params"]["vcf.cutoff"] = 0.55;
  second["patch"]["toneA"]["params"]["env2.release"] = 0.0;
  second["patch"]["params"]["patch.volume"] = 0.7;

  std::vector<double> la, ra, lb, rb;
  nlohmann::json values = nlohmann::json::object();
  // Both instruments get the same load, the same block and the same chord, so they start the
  // comparison in the same state.
  for (DocumentOndrel* p : {loading.get(), fading.get()})
  {
    LoadPatchDocument(*p, first, values);
    p->Render(4800, la, ra);
    for (int n : {48, 55, 60, 64})
      p->Note(true, n);
    p->Render(9600, la, ra);
  }
  // After the loop la holds the fading instrument's chord block, and both instruments played that
  // block alike.
  const double chordPeak = Peak(la);
  ASSERT_GT(chordPeak, 0.01);
  const double chordStep = MaxStep(la, ra);

  LoadPatchDocument(*loading, second, values);
  fading->StartOutputFade(0.04);
  // A 0.04 s fade lasts 1920 samples at 48 kHz, so a quarter is 480 samples, which is exactly five
  // blocks of 96.
  const int quarter = static_cast<int>(0.04 * 48000) / 4;
  std::vector<double> all_la, all_ra;
  for (int done = 0; done < 4 * quarter; done += 96) // blocks that do not meet the fade's quarters
  {
    loading->Render(96, la, ra);
    fading->Render(96, lb, rb);
    for (size_t i = 0; i < la.size(); ++i)
    {
      const int t = done + static_cast<int>(i);
      ASSERT_TRUE(std::isfinite(la[i]) && std::isfinite(ra[i]));
      if (t < quarter)
      {
        // In the first quarter the loaded instrument must match the plain fade almost sample for
        // sample, so the new values are not heard yet.
        ASSERT_NEAR(la[i], lb[i], 1e-12) << "sample " << t << " after the load";
      }
      else if (t < 3 * quarter)
      {
        // Through the second and third quarters the output stays under 2% of the chord's peak. The
        // last quarter is not checked, since the new sound may start there.
        EXPECT_LT(std::fabs(la[i]), 0.02 * chordPeak) << "sample " << t << " after the load";
      }
    }
    all_la.insert(all_la.end(), la.begin(), la.end());
    all_ra.insert(all_ra.end(), ra.begin(), ra.end());
  }
  // Over the whole fade no step between samples may exceed the chord's own largest step by more
  // than 20%.
  EXPECT_LE(MaxStep(all_la, all_ra), 1.2 * chordStep);
}

TEST(DocumentApplier, NothingReachesThePageWhileApplying)
{
  auto plug = DocumentOndrel::Make();
  nlohmann::json values = nlohmann::json::object();
  LoadPatchDocument(*plug, FullDocument(*plug, 0.7), values);
  EXPECT_TRUE(plug->messages.empty());
  // The echo suppression counter is back at zero once the load returns.
  EXPECT_EQ(plug->SuppressMks80Echo.load(), 0);
}

} // namespace
} // namespace odl::test

namespace odl::test
{
namespace
{

// The direct output to the MKS-80: every message it is handed.
class RecordingPort : public hwlink::DirectMidiPort
{
public:
  // The input is reported closed and Poll never yields a message, so only output is tested.
  bool IsInputOpen() const override { return false; }
  bool IsOutputOpen() const override { return true; }
  bool Poll(std::vector<uint8_t>& message) override
  {
    message.clear();
    return false;
  }
  bool Send(const uint8_t* data, int32_t size) override
  {
    // Each message is copied before onSend runs, so the hook sees the count including this
    // message.
    sent.emplace_back(data, data + size);
    if (onSend)
      onSend();
    return true;
  }
  std::vector<std::vector<uint8_t>> sent;
  std::function<void()> onSend;
};

TEST(DocumentApplier, TheWholeSoundGoesToTheMks80OnceApplied)
{
  for (const bool tone : {false, true})
  {
    auto plug = DocumentOndrel::Make();
    // The clock is in microseconds: 50 ticks of 20000 make the one second named in the loop.
    int64_t now = 1000000;
    plug->SetMks80Clock([&] { return now; });
    auto port = std::make_unique<RecordingPort>();
    // Ownership of the port moves into the plugin, and rec stays valid while plug lives.
    RecordingPort* rec = port.get();
    plug->SetDirectMidiPort(std::move(port));
    // The last value a load sets; every message must leave after it.
    nlohmann::json doc = BuildPatchDocument(*plug);
    doc["patch"]["toneA"]["params"]["lfo1.syncDiv"] = 1.0;
    doc["patch"]["toneB"]["params"]["lfo1.syncDiv"] = 1.0;
    // A tone load with false goes into the upper layer, so the upper sync division is the last
    // value set. A patch load sets the lower one last.
    const int lastIndex = tone ? kUpperLfoSyncDiv : kLowerLfoSyncDiv;
    int early = 0;
    // Every send that happens before the last value has reached 1.0 counts as early.
    rec->onSend = [&] { early += plug->Normalized(lastIndex) != 1.0; };

    nlohmann::json values = nlohmann::json::object();
    if (tone)
      LoadToneDocument(*plug, doc, false, false, values);
    else
      LoadPatchDocument(*plug, doc, values);
    for (int tick = 0; tick < 50; ++tick) // one second of idle ticks lets a paced line drain
    {
      now += 20000;
      plug->OnIdle();
    }
    // Five messages in both cases, each of them framed as SysEx from F0 to F7.
    ASSERT_EQ(rec->sent.size(), 5u) << tone;
    EXPECT_EQ(early, 0) << tone;
    for (const auto& m : rec->sent)
    {
      EXPECT_EQ(m.front(), 0xF0);
      EXPECT_EQ(m.back(), 0xF7);
    }
  }
}

} // namespace
} // namespace odl::test
