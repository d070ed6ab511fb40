#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "OndrelTestSupport.h"
#include "core/MsgTag.h"
#include "core/ParamIndex.h"
#include "support/RecordingWebViewBackend.h"

using odl::test::TestOndrel;

namespace
{
// Opens a recording web view so every script call to the page is kept.
odl::test::RecordingWebViewBackend* OpenRecorder(TestOndrel& plug)
{
  return odl::test::RecordingWebViewBackend::OpenIn(plug).get();
}

int CountPrefix(const std::vector<std::string>& scripts, const std::string& prefix)
{
  int n = 0;
  for (const auto& s : scripts)
    n += s.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}
} // namespace

TEST(IdleTick, AfterARestoreOneTickSendsEveryValueOnceAndNoEcho)
{
  auto plug = TestOndrel::Make();
  iplug::IByteChunk chunk;
  plug->SerializeState(chunk);
  auto* rec = OpenRecorder(*plug);
  plug->OnIdle(); // the reset in Make already asked for a full resend
  rec->mScripts.clear();
  plug->UnserializeState(chunk, 0);
  plug->OnIdle();
  EXPECT_EQ(CountPrefix(rec->mScripts, "SPVFD("), odl::kNumParams);
  EXPECT_EQ(plug->SuppressMks80Echo.load(), 0);
  rec->mScripts.clear();
  plug->OnIdle();
  EXPECT_EQ(CountPrefix(rec->mScripts, "SPVFD("), 0);
}

TEST(IdleTick, ControllerValuesReachThePageOncePerParameterWithTheLastValue)
{
  auto plug = TestOndrel::Make();
  auto* rec = OpenRecorder(*plug);
  plug->OnIdle();
  rec->mScripts.clear();
  for (int i = 0; i < 10; ++i)
    plug->CcValueQueue.Push(odl::ParamChange{29, i / 10.0});
  plug->CcValueQueue.Push(odl::ParamChange{5, 0.25});
  plug->CcValueQueue.Push(odl::ParamChange{300, 0.5}); // not a synth parameter: dropped
  plug->OnIdle();
  std::vector<std::string> spv;
  for (const auto& s : rec->mScripts)
    if (s.rfind("SPVFD(", 0) == 0)
      spv.push_back(s);
  ASSERT_EQ(spv.size(), 2u);
  EXPECT_EQ(spv[0], "SPVFD(5, 0.250000)");
  EXPECT_EQ(spv[1], "SPVFD(29, 0.900000)");
}

TEST(IdleTick, BendRangeFromController31IsAppliedAndShown)
{
  auto plug = TestOndrel::Make();
  auto* rec = OpenRecorder(*plug);
  plug->OnIdle();
  rec->mScripts.clear();
  plug->Cc(31, 127);
  plug->OnIdle();
  EXPECT_EQ(plug->GetParam(odl::kBendRange)->GetNormalized(), 1.0);
  EXPECT_EQ(CountPrefix(rec->mScripts, "SPVFD(11, 1.000000)"), 1);
  // The plain value went to the page as a 12-byte record (ParamRealValue): 16
  // Base64 characters, announced as their count plus one.
  EXPECT_EQ(CountPrefix(rec->mScripts, "SAMFD(" + std::to_string(odl::kMsgTagParamRealValue) + ", 17, '"), 1);
}

TEST(IdleTick, MetersDecayByAFixedFactorPerTick)
{
  auto plug = TestOndrel::Make();
  auto* rec = OpenRecorder(*plug);
  plug->OnIdle();
  rec->mScripts.clear();
  // A full-scale peak reads 0 dB, then decays by 0.93 per tick, to -60 dB.
  std::vector<double> l, r;
  plug->Note(true, 60);
  double maxPeak = 0.0;
  for (int i = 0; i < 4; ++i)
  {
    plug->Render(256, l, r);
    for (double x : l)
      maxPeak = std::max(maxPeak, std::fabs(x));
  }
  const float stored = plug->PeakL();
  EXPECT_NEAR(stored, static_cast<float>(maxPeak), 1e-6f);
  plug->OnIdle();
  ASSERT_GE(rec->mScripts.size(), 6u);
  const std::string expected = "SCVFD(0, " + iplug::FormatDoubleC(20.0 * std::log10(stored), 6);
  EXPECT_EQ(rec->mScripts[rec->mScripts.size() - 6].substr(0, 14), expected.substr(0, 14));
  EXPECT_NEAR(plug->PeakL(), stored * 0.93f, 1e-6f);
  for (int i = 0; i < 200; ++i)
    plug->OnIdle();
  EXPECT_EQ(rec->mScripts[rec->mScripts.size() - 6], "SCVFD(0, -60.000000)");
  EXPECT_EQ(rec->mScripts.back(), "SCVFD(5, 0.120000)"); // 120 BPM / 1000
}
