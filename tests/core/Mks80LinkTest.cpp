#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Mks80LinkHarness.h"
#include "core/MsgTag.h"
#include "core/ParamIndex.h"
#include "hwlink/Mks80Builders.h"

using odl::test::LogCapture;
using odl::test::Mks80Link;
using Route = odl::test::Mks80Link::Route;

namespace
{
const char* RouteName(Route r)
{
  return r == Route::kHost ? "HostMidi" : "DirectPort";
}

int CountOpcode(const std::vector<std::vector<uint8_t>>& msgs, uint8_t op)
{
  int n = 0;
  for (const auto& m : msgs)
    n += (m.size() > 2 && m[0] == 0xF0 && m[2] == op) ? 1 : 0;
  return n;
}

void PageEdit(Mks80Link& link, int idx, double normalized)
{
  const std::string json =
      R"({"msg":"SPVFUI","paramIdx":)" + std::to_string(idx) + R"(,"value":)" + std::to_string(normalized) + "}";
  link.plug->OnMessageFromWebView(json.c_str());
}

class Mks80LinkRouteTest : public ::testing::TestWithParam<Route>
{
};

TEST_P(Mks80LinkRouteTest, ADevicePanelEditChangesTheParameterAndThePageWithoutAnIprBack)
{
  Mks80Link link(0, GetParam());
  link.device.PanelEditTone(2, 24, 25); // lower "VCF Cutoff" to 25
  link.Tick();
  EXPECT_DOUBLE_EQ(link.plug->GetParam(78)->GetNormalized(), 0.25);
  EXPECT_EQ(link.CountPageScripts("SPVFD(78, 0.250000)"), 1);
  EXPECT_EQ(link.CountPageScripts("SAMFD(" + std::to_string(odl::kMsgTagParamRealValue) + ", 17, '"),
            1); // the plain value too (16 Base64 characters + 1)
  link.Tick();
  EXPECT_EQ(CountOpcode(link.TakeSentToDevice(), 0x36), 0);
  EXPECT_EQ(link.plug->SuppressMks80Echo.load(), 0);
}

TEST_P(Mks80LinkRouteTest, APageEditSendsExactlyOneIprThatTheDeviceObeys)
{
  Mks80Link link(0, GetParam());
  PageEdit(link, 29, 0.5); // upper "VCF Cutoff"
  link.Tick();
  const auto sent = link.TakeSentToDevice();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], odl::test::Hex("F0 41 36 00 20 20 01 18 32 F7"));
  EXPECT_EQ(link.device.Tone(1, 24), 50);
  EXPECT_TRUE(link.device.Refused().empty());
}

INSTANTIATE_TEST_SUITE_P(BothRoutes, Mks80LinkRouteTest, ::testing::Values(Route::kHost, Route::kDirect),
                         [](const auto& info) { return std::string(RouteName(info.param)); });

TEST(Mks80Link, EditsThatTheProgramMakesItselfAreNotEchoed)
{
  Mks80Link link;
  link.plug->SuppressMks80Echo.store(1);
  link.plug->SetParameterValue(29, 0.3);
  link.plug->SuppressMks80Echo.store(0);
  // Host automation on the audio thread never reaches the echo.
  link.plug->SetParameterFromHost(30, 0.7);
  link.Tick();
  EXPECT_TRUE(link.TakeSentToDevice().empty());
}

TEST(Mks80Link, ParametersWithoutADeviceCounterpartSendNothing)
{
  Mks80Link link;
  for (int idx : {17, 66, 115, 116, 120, 162, 181, 200, 377})
    PageEdit(link, idx, 1.0);
  link.Tick();
  EXPECT_TRUE(link.TakeSentToDevice().empty());
}

TEST(Mks80Link, ABurstOfEditsToTheDirectPortIsPacedAndNeverCut)
{
  Mks80Link link(0, Route::kDirect);
  for (int idx = 0; idx < odl::kNumParams; ++idx)
    PageEdit(link, idx, 0.5);
  for (int t = 0; t < 200; ++t)
    link.Tick();
  const auto sent = link.TakeSentToDevice();
  // 378 edits, of which the mapped ones become IPR messages.
  EXPECT_EQ(static_cast<int>(sent.size()), 48 * 2 + 14 + 11 + 5);
  EXPECT_EQ(link.port->pacingViolations, 0);
  EXPECT_EQ(link.port->cutMessages, 0);
  EXPECT_EQ(link.plug->GetDirectSendPacer().PendingMessages(), 0u);
  EXPECT_TRUE(link.device.Refused().empty());
  EXPECT_EQ(link.device.Tone(2, 24), 50);
}

TEST(Mks80Link, MessagesOnTheHostRouteArriveWholeAndInOrderOverSeveralBlocks)
{
  Mks80Link link;
  std::vector<std::vector<uint8_t>> messages;
  for (uint8_t k = 0; k < 48; ++k)
  {
    messages.push_back({0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, k, 25, 0xF7});
    link.plug->SendMks80Sysex(messages.back().data(), static_cast<int32_t>(messages.back().size()));
  }
  // The host takes a limited number of messages per block; the rest wait.
  const auto first = link.RenderBlock();
  EXPECT_EQ(first.size(), 16u);
  link.FlushHostOutput();
  EXPECT_EQ(link.TakeSentToDevice(), messages);
  EXPECT_TRUE(link.device.Refused().empty());
  EXPECT_EQ(link.device.Tone(1, 24), 25); // "VCF Cutoff"
}

// The host's MIDI output leads to the device's line too: a burst of edits
// reaches the host no faster than the line carries it (3125 bytes a second,
// at most a tick and one message ahead), whole and in order.
TEST(Mks80Link, ABurstOfEditsOnTheHostRouteKeepsToTheLineAndArrivesWholeInOrder)
{
  Mks80Link link;
  for (int idx = 18; idx <= 65; ++idx)
    PageEdit(link, idx, 0.25);
  std::vector<std::vector<uint8_t>> sent;
  size_t mostInATick = 0;
  for (int t = 0; t < 100 && sent.size() < 48; ++t)
  {
    link.FlushHostOutput();
    const auto tick = link.TakeSentToDevice();
    mostInATick = std::max(mostInATick, tick.size());
    sent.insert(sent.end(), tick.begin(), tick.end());
    link.Tick();
  }
  const auto rest = link.TakeSentToDevice();
  sent.insert(sent.end(), rest.begin(), rest.end());
  // 20 ms of the line is 62.5 bytes: six IPR messages and one more.
  EXPECT_LE(mostInATick, 7u);
  // In the order of the edits.
  std::vector<std::vector<uint8_t>> expected;
  for (int idx = 18; idx <= 65; ++idx)
  {
    uint8_t ipr[10];
    auto value = [](int32_t i, void* plug) { return static_cast<odl::Ondrel*>(plug)->GetParam(i)->GetNormalized(); };
    ASSERT_EQ(odl::hwlink::BuildIpr(idx, 0, value, link.plug.get(), ipr, sizeof(ipr)), 10);
    expected.emplace_back(ipr, ipr + sizeof(ipr));
  }
  EXPECT_EQ(sent, expected);
  EXPECT_TRUE(link.device.Refused().empty());
  EXPECT_EQ(link.device.Tone(1, 24), 25); // "VCF Cutoff"
  EXPECT_EQ(link.device.Tone(1, 0), 25);  // "LFO Rate"
}

} // namespace
