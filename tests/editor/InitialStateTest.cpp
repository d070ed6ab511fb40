// The state pushed to a freshly loaded page, in its order, and what leaves
// for the page when a call would be too long or the locale writes commas.

#include <clocale>
#include <cstring>

#include <nlohmann/json.hpp>

#include "EditorTestSupport.h"
#include "core/MsgTag.h"
#include "core/ParamFixtureReader.h"
#include "core/OperationReply.h"
#include "tests/support/CaseName.h"

namespace odl::test
{
namespace
{

// The script calls of one push, reduced to what they are: "D" the parameter
// description, "V" a value, the tag (as a number) of each tagged message,
// "probe".
std::vector<std::string> Shape(const std::vector<std::string>& scripts)
{
  std::vector<std::string> out;
  for (const auto& s : scripts)
  {
    if (auto m = ParseSamfd(s))
      out.push_back(m->tag == kMsgTagParamDescription ? "D" : std::to_string(m->tag));
    else if (s.rfind("SPVFD(", 0) == 0)
    {
      if (out.empty() || out.back() != "V")
        out.push_back("V");
    }
    else if (s.find("JSON.stringify") != std::string::npos)
      out.push_back("probe");
    else
      out.push_back("?" + s.substr(0, 12));
  }
  return out;
}

// The shape of one whole push with these tagged messages after the values.
std::vector<std::string> Push(std::initializer_list<MsgTag> tags)
{
  std::vector<std::string> out = {"D", "V"};
  for (MsgTag t : tags)
    out.push_back(std::to_string(t));
  out.push_back("probe");
  return out;
}

TEST_F(EditorFixture, TwoRequestsGiveTwoCompletePushesInOrder)
{
  Make();
  ListLibrary();
  Send(kMsgTagRequestInit, "");
  Send(kMsgTagRequestInit, "");
  const std::vector<std::string> one = Push({kMsgTagPluginVariant, kMsgTagParamRealValue, kMsgTagPresetLibrary,
                                             kMsgTagUIPrefs, kMsgTagMidiPortList, kMsgTagMidiLearnState});
  std::vector<std::string> two = one;
  two.insert(two.end(), one.begin(), one.end());
  EXPECT_EQ(Shape(Scripts()), two);
  // Each push: the description, then the 378 values in index order.
  int next = 0;
  for (const auto& s : Scripts())
  {
    int idx = -1;
    if (std::sscanf(s.c_str(), "SPVFD(%d,", &idx) == 1)
    {
      EXPECT_EQ(idx, next);
      next = (next + 1) % kNumParams;
    }
  }
  EXPECT_EQ(next, 0);
  EXPECT_NE(Log().find("BankStateRestore skipped (empty)"), std::string::npos);
  // No preferences file yet: the language seeded from the locale.
  EXPECT_NE(Log().find("UIPrefs sent: 13 bytes"), std::string::npos);
}

TEST_F(EditorFixture, KeptStateAndPreferencesGoOutInTheirPlaces)
{
  Make();
  ListLibrary();
  Send(kMsgTagBankState, R"({"tab":"upper"})");
  Send(kMsgTagUIPrefs, R"({"lang":"en"})");
  Scripts().clear();
  Send(kMsgTagRequestInit, "");
  EXPECT_EQ(Shape(Scripts()), Push({kMsgTagPluginVariant, kMsgTagParamRealValue, kMsgTagBankStateRestore,
                                    kMsgTagPresetLibrary, kMsgTagUIPrefs, kMsgTagMidiPortList, kMsgTagMidiLearnState}));
  for (const auto& m : Messages())
  {
    if (m.tag == kMsgTagBankStateRestore)
    {
      EXPECT_EQ(m.payload, R"({"tab":"upper"})");
    }
    else if (m.tag == kMsgTagUIPrefs)
    {
      EXPECT_EQ(m.payload, R"({"lang":"en"})");
    }
    else if (m.tag == kMsgTagPluginVariant)
    {
      EXPECT_EQ(m.payload, "synth");
    }
  }
  EXPECT_NE(Log().find("BankStateRestore sent: 15 bytes"), std::string::npos);
  EXPECT_NE(Log().find("UIPrefs sent: 13 bytes"), std::string::npos);
}

// A host state may carry an editor state longer than one call can carry to
// the page (the longest is 196590 bytes: SAMFD(201, 262121, '<262120 Base64
// characters>') is 262142 characters, four more go past the limit of
// 262144). The text is the project's: it is kept as it came, so the host's
// next save has it byte for byte, and the log says it cannot reach the
// page; the page is sent it only when a call can carry it, and the log says
// "sent" only then.
struct HostBankCase
{
  const char* name;
  size_t bytes;
  bool reachesThePage;
};

class HostStateBankText : public EditorFixture, public ::testing::WithParamInterface<HostBankCase>
{
};

TEST_P(HostStateBankText, IsKeptForTheHostAndSentOnlyWhenOneCallCarriesIt)
{
  const HostBankCase& c = GetParam();
  auto& plug = Make();
  const std::string bank = R"({"pad":")" + std::string(c.bytes - 10, 'x') + R"("})";
  ASSERT_EQ(bank.size(), c.bytes);
  plug.SetBankState(bank);
  iplug::IByteChunk saved;
  ASSERT_TRUE(plug.SerializeState(saved));
  plug.SetBankState(R"({"tab":"upper"})");

  ASSERT_EQ(plug.UnserializeState(saved, 0), saved.Size());
  EXPECT_EQ(plug.GetBankState(), bank);
  iplug::IByteChunk again;
  ASSERT_TRUE(plug.SerializeState(again));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.GetData()), static_cast<size_t>(again.Size())),
            std::string(reinterpret_cast<const char*>(saved.GetData()), static_cast<size_t>(saved.Size())));

  Send(kMsgTagRequestInit, "");
  std::vector<std::string> restored;
  for (const auto& m : Messages())
    if (m.tag == kMsgTagBankStateRestore)
      restored.push_back(m.payload);
  const std::string log = Log();
  const std::string bytes = std::to_string(c.bytes) + " bytes";
  const std::string tooLarge = "UnserializeState: the bank state of " + bytes + " is too large to be sent to the page";
  if (c.reachesThePage)
  {
    EXPECT_EQ(restored, std::vector<std::string>{bank});
    EXPECT_NE(log.find("BankStateRestore sent: " + bytes), std::string::npos);
    EXPECT_EQ(log.find(tooLarge), std::string::npos);
  }
  else
  {
    EXPECT_TRUE(restored.empty());
    EXPECT_NE(log.find(tooLarge), std::string::npos) << log;
    EXPECT_NE(log.find("BankStateRestore not sent: " + bytes), std::string::npos);
    EXPECT_EQ(log.find("BankStateRestore sent:"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(States, HostStateBankText,
                         ::testing::Values(HostBankCase{"LongestOneCallCarries", 196590, true},
                                           HostBankCase{"OneByteMore", 196591, false},
                                           HostBankCase{"ThreeHundredKilobytes", 300000, false}),
                         [](const auto& info) { return CaseName(info.param.name); });

TEST_F(EditorFixture, TheEffectEditionSaysFxAndSendsNoLibrary)
{
  Make(Edition::Effect);
  Send(kMsgTagRequestInit, "");
  EXPECT_EQ(Shape(Scripts()), Push({kMsgTagPluginVariant, kMsgTagParamRealValue, kMsgTagUIPrefs, kMsgTagMidiPortList,
                                    kMsgTagMidiLearnState}));
  EXPECT_EQ(Messages()[1].payload, "fx");
}

TEST_F(EditorFixture, ThePlainValuesAre378RecordsInIndexOrder)
{
  auto& plug = Make();
  Send(kMsgTagRequestInit, "");
  for (const auto& s : Scripts())
  {
    auto m = ParseSamfd(s);
    if (!m || m->tag != kMsgTagParamRealValue)
      continue;
    ASSERT_EQ(m->payload.size(), 4536u);
    EXPECT_EQ(m->announced, 6049); // 6048 Base64 characters, plus one
    for (int i = 0; i < kNumParams; ++i)
    {
      int32_t idx = 0;
      double value = 0.0;
      std::memcpy(&idx, m->payload.data() + i * 12, 4);
      std::memcpy(&value, m->payload.data() + i * 12 + 4, 8);
      EXPECT_EQ(idx, i);
      EXPECT_EQ(value, plug.GetParam(i)->Value());
    }
    return;
  }
  FAIL() << "no ParamRealValue message";
}

// The description against the host parameter layout in tests/fixtures, the
// table the browser checks' fake plug-in makes its description from.
TEST_F(EditorFixture, TheParameterDescriptionListsEveryParameterAsTheLayoutHasIt)
{
  auto& plug = Make();
  Send(kMsgTagRequestInit, "");
  const auto m = ParseSamfd(Scripts().front());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->tag, kMsgTagParamDescription);
  const auto j = nlohmann::json::parse(m->payload);
  EXPECT_EQ(j["id"], "params");
  const auto& rows = LayoutRows();
  ASSERT_EQ(rows.size(), static_cast<size_t>(kNumParams));
  ASSERT_EQ(j["params"].size(), static_cast<size_t>(kNumParams));
  for (int i = 0; i < kNumParams; ++i)
  {
    const auto& p = j["params"][static_cast<size_t>(i)];
    const LayoutRow& row = rows[static_cast<size_t>(i)];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(p["id"], i);
    EXPECT_EQ(p["name"], plug.GetParam(i)->GetName());
    EXPECT_EQ(p["name"], row.name);
    EXPECT_EQ(p["type"], row.kind == "enum" ? "enum" : "float");
    // Six decimals on the wire.
    EXPECT_NEAR(p["min"].get<double>(), row.minimum, 5e-7);
    EXPECT_NEAR(p["max"].get<double>(), row.maximum, 5e-7);
    EXPECT_NEAR(p["default"].get<double>(), row.defaultValue, 5e-7);
    EXPECT_EQ(p["display_type"], row.displayType);
    EXPECT_EQ(p["rate"], "control");
  }
}

TEST_F(EditorFixture, ADeferredResizeIsRepeatedByTheFirstPushOnly)
{
  auto& plug = Make();
  plug.mDeferredWidth = 1400;
  plug.mDeferredHeight = 900;
  plug.mDeferredResize = true;
  Send(kMsgTagRequestInit, "");
  EXPECT_EQ(plug.GetEditorWidth(), 1400);
  EXPECT_EQ(plug.GetEditorHeight(), 900);
  EXPECT_FALSE(plug.mDeferredResize.load());
  EXPECT_NE(Log().find("OnWebContentLoaded[VST3]: deferred host resize to 1400x900 phys"), std::string::npos);
  plug.SetEditorSize(1000, 700);
  Send(kMsgTagRequestInit, "");
  EXPECT_EQ(plug.GetEditorWidth(), 1000);

  // Closing the editor forgets a correction that no page has used.
  plug.mDeferredResize = true;
  plug.CloseEditorWindow();
  EXPECT_FALSE(plug.mDeferredResize.load());
}

TEST_F(EditorFixture, TheViewportProbeIsLogged)
{
  Make();
  mPlug->OnWebContentLoaded();
  ASSERT_EQ(mRecorder->mResultCallbacks.size(), 1u);
  mRecorder->mResultCallbacks[0](R"({"iw":1180,"ih":760,"err":null})");
  Send(kMsgTagRequestInit, "");
  ASSERT_EQ(mRecorder->mResultCallbacks.size(), 2u);
  mRecorder->mResultCallbacks[1](nullptr);
  const std::string log = Log();
  EXPECT_NE(log.find("OnWebContentLoaded"), std::string::npos);
  EXPECT_NE(log.find(R"(Viewport: {"iw":1180,"ih":760,"err":null})"), std::string::npos);
  EXPECT_NE(log.find("Viewport: (null)"), std::string::npos);
}

TEST_F(EditorFixture, AnOversizedPresetReplyIsNeverRunAndAShortErrorReplyTakesItsPlace)
{
  Make();
  const nlohmann::json big = {
      {"operation", "readPatchDocuments"}, {"status", "ok"}, {"documents", std::string(300000, 'x')}};
  SendJsonToUI(*mPlug, kMsgTagPresetActionResult, big);
  for (const auto& s : Scripts())
    EXPECT_LE(s.size(), static_cast<size_t>(kMaxJSStringLength));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].tag, kMsgTagPresetActionResult);
  const auto reply = nlohmann::json::parse(Messages()[0].payload);
  EXPECT_EQ(reply["operation"], "readPatchDocuments");
  EXPECT_EQ(reply["status"], "error");
  EXPECT_TRUE(reply["message"].is_string());
  EXPECT_NE(Log().find("SendScript: dropped a call of"), std::string::npos);

  // Other oversized messages are dropped without a reply.
  Scripts().clear();
  SendJsonToUI(*mPlug, kMsgTagPresetLibrary,
               {{"presetRoot", std::string(300000, 'y')}, {"patches", nlohmann::json::array()}});
  EXPECT_TRUE(Scripts().empty());
}

TEST_F(EditorFixture, AScriptOfExactlyTheLimitRunsAndOneMoreCharacterDoesNot)
{
  auto& plug = Make();
  EXPECT_TRUE(plug.SendScript(std::string(static_cast<size_t>(kMaxJSStringLength), ' ')));
  EXPECT_FALSE(plug.SendScript(std::string(static_cast<size_t>(kMaxJSStringLength) + 1, ' ')));
  ASSERT_EQ(Scripts().size(), 1u);
}

// Numbers that leave for the page and the log are written in the C locale
// even when the process runs under a comma locale.
class CommaLocale : public EditorFixture
{
protected:
  void SetUp() override
  {
    EditorFixture::SetUp();
    const char* old = std::setlocale(LC_ALL, nullptr);
    mOldLocale = old ? old : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "scripts/setup.sh generates de_DE.UTF-8";
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%.1f", 0.5);
    ASSERT_STREQ(buf, "0,5"); // the locale really writes commas
  }
  void TearDown() override
  {
    std::setlocale(LC_ALL, mOldLocale.c_str());
    EditorFixture::TearDown();
  }
  std::string mOldLocale;
};

TEST_F(CommaLocale, ScriptCallsAndTheLogKeepTheirPoints)
{
  auto& plug = Make();
  plug.SendParameterValueFromDelegate(3, 0.5, true);
  plug.SendControlValueFromDelegate(5, 0.125);
  EXPECT_EQ(Scripts()[0], "SPVFD(3, 0.500000)");
  EXPECT_EQ(Scripts()[1], "SCVFD(5, 0.125000)");
  Scripts().clear();
  Send(kMsgTagRequestInit, "");
  // The description parses as JSON: no "0,000000" inside.
  const auto m = ParseSamfd(Scripts().front());
  ASSERT_TRUE(m);
  EXPECT_FALSE(nlohmann::json::parse(m->payload, nullptr, false).is_discarded());
  plug.SetSampleRate(48000.0);
  plug.OnReset();
  EXPECT_NE(Log().find("OnReset: sampleRate=48000.0"), std::string::npos) << Log();
}

} // namespace
} // namespace odl::test
