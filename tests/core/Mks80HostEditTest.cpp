// Edits from the host's edit controller reach the MKS-80 at the next idle
// tick, sent from the link's thread; a host that only hands back what the
// device holds (the values of a restored state, a value the device itself
// reported) sends nothing.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "Mks80LinkHarness.h"
#include "core/ParamIndex.h"
#include "platform/IPlugByteChunk.h"

using odl::test::Hex;
using odl::test::Mks80Link;

namespace
{

constexpr int kUpperCutoff = odl::kUpperTone + odl::kToneVcfCutoff; // device: upper tone, number 0x18

std::vector<std::vector<uint8_t>> Iprs(const std::vector<std::vector<uint8_t>>& sent)
{
  std::vector<std::vector<uint8_t>> out;
  for (const auto& m : sent)
    if (m.size() > 2 && m[0] == 0xF0 && m[2] == 0x36)
      out.push_back(m);
  return out;
}

struct HostEditCase
{
  const char* name;
  std::function<void(Mks80Link&)> steps; // what happens before the tick
  std::vector<std::string> iprs;         // what the tick sends, in hexadecimal
};

void PrintTo(const HostEditCase& c, std::ostream* os)
{
  *os << c.name;
}

class Mks80HostEdit : public ::testing::TestWithParam<HostEditCase>
{
};

TEST_P(Mks80HostEdit, TheNextTickSendsWhatTheDeviceDoesNotHold)
{
  Mks80Link link;
  link.TakeSentToDevice();
  GetParam().steps(link);
  // Nothing leaves from the host's call itself.
  link.FlushHostOutput();
  EXPECT_TRUE(Iprs(link.TakeSentToDevice()).empty());
  link.Tick();
  std::vector<std::vector<uint8_t>> expected;
  for (const std::string& hex : GetParam().iprs)
    expected.push_back(Hex(hex));
  EXPECT_EQ(Iprs(link.TakeSentToDevice()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Mks80HostEdit,
    ::testing::Values(HostEditCase{"AnEditIsSent",
                                   [](Mks80Link& l) { l.plug->SetParameterFromHostController(kUpperCutoff, 0.5); },
                                   {"F0 41 36 00 20 20 01 18 32 F7"}},
                      // A host sends the change to the processor before it tells the
                      // controller (automation, a generic editor): still an edit.
                      HostEditCase{"TheProcessorFirstThenTheController",
                                   [](Mks80Link& l)
                                   {
                                     l.plug->SetParameterFromHost(kUpperCutoff, 0.5);
                                     l.plug->SetParameterFromHostController(kUpperCutoff, 0.5);
                                   },
                                   {"F0 41 36 00 20 20 01 18 32 F7"}},
                      HostEditCase{"EditedTwiceBeforeATickTheLastValueOnce",
                                   [](Mks80Link& l)
                                   {
                                     l.plug->SetParameterFromHostController(kUpperCutoff, 0.5);
                                     l.plug->SetParameterFromHostController(kUpperCutoff, 0.25);
                                   },
                                   {"F0 41 36 00 20 20 01 18 19 F7"}},
                      HostEditCase{"ThePresentValueAgainIsNoEdit",
                                   [](Mks80Link& l)
                                   {
                                     const double now = l.plug->GetParam(kUpperCutoff)->GetNormalized();
                                     l.plug->SetParameterFromHostController(kUpperCutoff, now);
                                   },
                                   {}},
                      // A project reopened: the state is restored, then the host hands
                      // every value back (in single precision, as Ardour keeps them).
                      HostEditCase{"HandingBackARestoredStateSendsNothing",
                                   [](Mks80Link& l)
                                   {
                                     Mks80Link saved;
                                     saved.plug->SetParameterValue(kUpperCutoff, 0.75);
                                     saved.plug->SetParameterValue(odl::kTune, 0.3);
                                     iplug::IByteChunk chunk;
                                     ASSERT_TRUE(saved.plug->SerializeState(chunk));
                                     ASSERT_GT(l.plug->UnserializeState(chunk, 0), 0);
                                     for (int i = 0; i < odl::kNumParams; ++i)
                                       l.plug->SetParameterFromHostController(
                                           i, static_cast<float>(l.plug->GetParam(i)->GetNormalized()));
                                   },
                                   {}},
                      // The device reported a value; the host, told of it, hands it back.
                      HostEditCase{"HandingBackWhatTheDeviceReportedSendsNothing",
                                   [](Mks80Link& l)
                                   {
                                     l.FromDevice(Hex("F0 41 36 00 20 20 01 18 19 F7"), Mks80Link::Route::kHost);
                                     l.Tick();
                                     ASSERT_DOUBLE_EQ(l.plug->GetParam(kUpperCutoff)->GetNormalized(), 0.25);
                                     l.TakeSentToDevice();
                                     l.plug->SetParameterFromHostController(kUpperCutoff, 0.25);
                                   },
                                   {}},
                      // After the whole sound went to the device, a host handing back the
                      // loaded values sends none of them again.
                      HostEditCase{"HandingBackTheSoundJustSentSendsNothing",
                                   [](Mks80Link& l)
                                   {
                                     l.plug->SetParamFromDocument(kUpperCutoff, 0.75);
                                     l.plug->SendCurrentSoundToMks80();
                                     l.FlushHostOutput();
                                     l.TakeSentToDevice();
                                     l.plug->SetParameterFromHostController(kUpperCutoff, 0.75);
                                   },
                                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
