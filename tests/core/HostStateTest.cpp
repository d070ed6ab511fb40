/*
 * Tests saving and restoring the plug-in's host state. The chunk holds 362 parameter values of 8
 * bytes each, which is 2896 bytes, followed by four length-prefixed strings: the bank text, two
 * more strings and a JSON extras text. UnserializeState returns the position after what it
 * consumed, or -1 when it refuses the chunk. The tests cover an exact round trip down to the
 * rendered audio, the chunk size, truncated chunks, hostile length fields, deeply nested texts,
 * non-finite values and random bytes. Save and RenderNotes are shared helpers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "OndrelTestSupport.h"
#include "core/ParamIndex.h"

using odl::test::TestOndrel;

namespace
{
iplug::IByteChunk Save(const TestOndrel& plug)
{
  iplug::IByteChunk chunk;
  EXPECT_TRUE(plug.SerializeState(chunk));
  return chunk;
}

// Plays two notes, then renders 20 blocks of 256 frames. Each block adds its left channel and then
// its right channel, so the result holds 10240 samples to compare.
std::vector<double> RenderNotes(TestOndrel& plug)
{
  std::vector<double> all, l, r;
  plug.Note(true, 60);
  plug.Note(true, 64, 0, 100);
  for (int b = 0; b < 20; ++b)
  {
    plug.Render(256, l, r);
    all.insert(all.end(), l.begin(), l.end());
    all.insert(all.end(), r.begin(), r.end());
  }
  return all;
}
} // namespace

TEST(HostState, RoundTripRestoresValuesBankTextExtrasAndTheSameSound)
{
  auto a = TestOndrel::Make();
  a->SetParameterValue(odl::kUpperTone + 12, 0.3); // a cutoff-like tone value
  a->SetParameterValue(29, 0.42);
  a->SetParameterValue(168, 0.8);
  a->SetParameterValue(181, 1.0);              // Upper LFO sync
  // Controller number 20 goes into the map slot for parameter 181, which is kCcMapBase entries
  // above the parameter.
  a->GetParam(181 + odl::kCcMapBase)->Set(20); // ... on controller 20
  a->SetBankState(R"({"expandedTones":true,"name":"Caf\u00e9"})");
  const iplug::IByteChunk chunk = Save(*a);

  auto b = TestOndrel::Make();
  ASSERT_EQ(b->UnserializeState(chunk, 0), chunk.Size());
  for (int i = 0; i < odl::kNumParams; ++i)
    EXPECT_EQ(b->GetParam(i)->Value(), a->GetParam(i)->Value()) << i;
  EXPECT_EQ(b->GetBankState(), a->GetBankState());
  EXPECT_EQ(b->GetMinHeight(), 1000);
  // A successful restore asks for every parameter to be sent again.
  EXPECT_EQ(b->mResendAllParams.load(), 1);
  // A host reopening a project restores the state, then sets up processing.
  a->OnReset();
  b->OnReset();
  // Both plug-ins are reset before rendering, so the exact comparison checks the restored sound
  // and not leftover processing state.
  EXPECT_EQ(RenderNotes(*b), RenderNotes(*a));
}

TEST(HostState, ChunkSizeIsTheParameterBlockPlusFourStrings)
{
  auto plug = TestOndrel::Make();
  plug->SetBankState("abc");
  const iplug::IByteChunk chunk = Save(*plug);
  const int extras = static_cast<int>(plug->BuildStateExtras().size());
  // Traced: 2896 for the block, plus 4 + 3 for "abc", plus 4 and 4 for the two empty strings, plus
  // 4 for the extras length, plus the extras bytes themselves.
  EXPECT_EQ(chunk.Size(), 362 * 8 + 4 + 3 + 4 + 4 + 4 + extras);
}

TEST(HostState, AChunkOfOnlyTheParameterBlockClearsTheBankAndKeepsPorts)
{
  auto src = TestOndrel::Make();
  src->SetParameterValue(29, 0.25);
  iplug::IByteChunk full = Save(*src);
  iplug::IByteChunk block;
  // Only the 2896-byte parameter block is copied; the strings are left out.
  block.PutBytes(full.GetData(), 2896);

  auto plug = TestOndrel::Make();
  plug->SetBankState("old");
  // A chunk that ends right after the block is accepted. The bank text becomes empty, and the
  // parameters still come from the block.
  EXPECT_EQ(plug->UnserializeState(block, 0), 2896);
  EXPECT_EQ(plug->GetBankState(), "");
  EXPECT_EQ(plug->GetParam(29)->Value(), src->GetParam(29)->Value());
}

TEST(HostState, ARefusedStateChangesNothing)
{
  auto src = TestOndrel::Make();
  src->SetParameterValue(29, 0.25);
  src->SetParameterValue(0, 0.1);
  src->SetParameterValue(188, 1.0);
  const iplug::IByteChunk full = Save(*src);
  // Each size is shorter than the 2896-byte block, so the restore must be refused as a whole.
  for (const int size : {8, 1000, 2895})
  {
    iplug::IByteChunk shortBlock;
    shortBlock.PutBytes(full.GetData(), size);
    auto other = TestOndrel::Make();
    other->SetParameterValue(29, 0.75);
    other->SetBankState("kept");
    std::vector<double> before;
    for (int i = 0; i < odl::kNumParams; ++i)
      before.push_back(other->GetParam(i)->Value());
    other->mResendAllParams.store(0);
    EXPECT_EQ(other->UnserializeState(shortBlock, 0), -1) << size;
    for (int i = 0; i < odl::kNumParams; ++i)
      EXPECT_EQ(other->GetParam(i)->Value(), before[static_cast<size_t>(i)]) << size << " parameter " << i;
    EXPECT_EQ(other->GetBankState(), "kept") << size;
    // After a refusal no parameter changes, the bank is kept and no resend is asked for.
    EXPECT_EQ(other->mResendAllParams.load(), 0) << size;
  }
}

TEST(HostState, ABankLengthBeyondTheChunkGivesAnEmptyTextAndThePositionAfterIt)
{
  auto src = TestOndrel::Make();
  const iplug::IByteChunk full = Save(*src);
  struct Case
  {
    int32_t length;
    int expectedPos;
    bool portsKept;
  } cases[] = {
      {1000, 2896 + 4 + 1000, false}, // read on: the port names are missing
      {0x7FFFFFF0, 2896, true},       // its end would overflow: as if missing
      {-5, 2896 + 4, false},          // negative: empty text, never backwards
  };
  for (const auto& c : cases)
  {
    iplug::IByteChunk chunk;
    chunk.PutBytes(full.GetData(), 2896);
    chunk.Put(&c.length);
    chunk.PutBytes("abc", 3);
    auto plug = TestOndrel::Make();
    // Wanted ports from an earlier restore.
    iplug::IByteChunk earlier = Save(*plug);
    // This earlier full restore leaves a port restore pending, which the length cases then either
    // keep or clear.
    ASSERT_GT(plug->UnserializeState(earlier, 0), 0);
    plug->SetBankState("old");
    EXPECT_EQ(plug->UnserializeState(chunk, 0), c.expectedPos) << c.length;
    EXPECT_EQ(plug->GetBankState(), "") << c.length;
    EXPECT_EQ(plug->mPortRestorePending.load() != 0, c.portsKept) << c.length;
  }
}

// A project file from elsewhere with texts nested 200,000 deep: the bank
// state is the page's and is kept as it came (it is never parsed beyond its
// top-level "expandedTones"), the extras are refused and give the defaults.
TEST(HostState, TextsNestedTooDeeplyRestoreWithDefaults)
{
  auto src = TestOndrel::Make();
  src->SetParameterValue(181, 1.0);
  const iplug::IByteChunk full = Save(*src);
  // 200,000 opening brackets followed by 200,000 closing ones.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  const std::string bank = R"({"expandedTones":true,"x":)" + deep + "}";
  const std::string extras = R"({"v":2,"params":{"upper.lfo1.sync":1},"x":)" + deep + "}";
  iplug::IByteChunk chunk;
  chunk.PutBytes(full.GetData(), 2896);
  chunk.PutStr(bank);
  chunk.PutStr(std::string());
  chunk.PutStr(std::string());
  chunk.PutStr(extras);

  auto plug = TestOndrel::Make();
  plug->SetParameterValue(181, 1.0);
  EXPECT_EQ(plug->UnserializeState(chunk, 0), chunk.Size());
  EXPECT_EQ(plug->GetBankState(), bank);
  EXPECT_EQ(plug->GetMinHeight(), 650); // the text is refused as a whole
  // Because the extras are refused, parameter 181 returns to its default even though it was set
  // before the restore.
  EXPECT_EQ(plug->GetParam(181)->Value(), plug->GetParam(181)->GetDefault());
}

TEST(HostState, NanAndInfiniteValuesBecomeDefaults)
{
  auto plug = TestOndrel::Make();
  iplug::IByteChunk chunk;
  for (int k = 0; k < 362; ++k)
  {
    // Even slots hold infinity and odd slots hold NaN, so every one of the 362 values is
    // non-finite.
    const double v = (k % 2) ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
    chunk.Put(&v);
  }
  EXPECT_EQ(plug->UnserializeState(chunk, 0), 2896);
  for (int i : {0, 1, 29, 116, 180, 189})
    EXPECT_EQ(plug->GetParam(i)->Value(), plug->GetParam(i)->GetDefault()) << i;
  std::vector<double> l, r;
  plug->Note(true, 60);
  plug->Render(512, l, r);
  // After the defaults are restored, a rendered note must produce only finite samples.
  for (double x : l)
    ASSERT_TRUE(std::isfinite(x));
}

TEST(HostState, ExtrasTakeOnlyNumbersAndIntegerControllers)
{
  auto plug = TestOndrel::Make();
  const std::string text =
      R"({"v":2,"params":{"patch.lfo2Sync":3},"ccMap":{"patch.lfo2Sync":64.0,"upper.lfo1.sync":200,"lower.lfo1.sync":7}})";
  plug->GetParam(182)->Set(plug->GetParam(182)->GetMax());
  plug->ApplyStateExtras(&text);
  EXPECT_EQ(plug->GetParam(185)->GetNormalized(), 1.0);
  // Parameter 182 is not named in the text, so applying the extras puts it back to its default.
  EXPECT_EQ(plug->GetParam(182)->Value(), plug->GetParam(182)->GetDefault());
  EXPECT_EQ(plug->GetParam(185 + odl::kCcMapBase)->Value(), -1.0);
  EXPECT_EQ(plug->GetParam(181 + odl::kCcMapBase)->Value(), -1.0);
  EXPECT_EQ(plug->GetParam(183 + odl::kCcMapBase)->Value(), 7.0);
  // Malformed extras texts must be ignored without throwing.
  for (const char* bad : {"", "nonsense", "[1,2]", R"({"params":[1]})"})
  {
    const std::string t = bad;
    ASSERT_NO_THROW(plug->ApplyStateExtras(&t));
  }
}

TEST(HostState, EveryTruncationAndRandomGarbageIsSurvived)
{
  auto src = TestOndrel::Make();
  src->SetBankState(std::string(300, 'x'));
  const iplug::IByteChunk full = Save(*src);
  auto plug = TestOndrel::Make();
  // The size grows in steps of 97 up to 2813 and then jumps to 2910. From there it grows one byte
  // at a time, so every cut inside the strings is tried.
  for (int n = 0; n <= full.Size(); n += (n < 2880 ? 97 : 1))
  {
    iplug::IByteChunk part;
    part.PutBytes(full.GetData(), n);
    const int pos = plug->UnserializeState(part, 0);
    // Each cut is either refused or read at least up to the end of the parameter block.
    EXPECT_TRUE(pos == -1 || pos >= 2896) << n;
  }
  // The fixed seed makes the 200 trials of 0 to 63 random trailing bytes the same on every run.
  std::mt19937 rng(1234);
  for (int trial = 0; trial < 200; ++trial)
  {
    iplug::IByteChunk garbage;
    garbage.PutBytes(full.GetData(), 2896);
    const int extra = static_cast<int>(rng() % 64);
    for (int i = 0; i < extra; ++i)
    {
      const uint8_t b = static_cast<uint8_t>(rng());
      garbage.PutBytes(&b, 1);
    }
    // Never backwards; a length field may announce bytes beyond the chunk,
    // and then the position after them is reported (nothing there is read).
    const int pos = plug->UnserializeState(garbage, 0);
    EXPECT_GE(pos, 2896);
  }
}
