// The plug-in object's UI preferences: seeded from the locale, kept, saved,
// handed to the page, and the knob mode that follows them.

#include <fstream>
#include <sstream>

#include "EditorTestSupport.h"
#include "core/MsgTag.h"
#include "editor/UIPrefsFile.h"
#include "tests/support/CaseName.h"

namespace odl::test
{
namespace
{

std::string ReadFile(const std::filesystem::path& p)
{
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class UIPrefsFixture : public EditorFixture
{
protected:
  std::filesystem::path PrefsFile() const { return mDir / "config" / "Ondrel" / "preferences.json"; }

  std::vector<std::string> UIPrefsMessages()
  {
    std::vector<std::string> out;
    for (const auto& m : Messages())
      if (m.tag == kMsgTagUIPrefs)
        out.push_back(m.payload);
    return out;
  }
};

TEST_F(UIPrefsFixture, AJapaneseLocaleWithoutPreferencesGivesThePageJapaneseAndWritesNoFile)
{
  ::setenv("LANG", "ja_JP.UTF-8", 1);
  auto& plug = Make();
  Send(kMsgTagRequestInit, "");
  EXPECT_EQ(UIPrefsMessages(), std::vector<std::string>{R"({"lang":"ja"})"});
  EXPECT_FALSE(std::filesystem::exists(PrefsFile()));
  EXPECT_EQ(plug.GetKnobMode(), kKnobModeScaling);
  EXPECT_NE(Log().find("not found, seeding lang=ja from OS locale"), std::string::npos);
}

TEST_F(UIPrefsFixture, APreferencesFileIsReadAtConstructionAndSetsTheKnobMode)
{
  std::filesystem::create_directories(PrefsFile().parent_path());
  std::ofstream(PrefsFile()) << "{\n  \"lang\": \"en\",\n  \"knobMode\": \"pickup\"\n}\n";
  auto& plug = Make();
  EXPECT_EQ(plug.GetUIPrefs(), R"({"knobMode":"pickup","lang":"en"})");
  EXPECT_EQ(plug.GetKnobMode(), kKnobModePickup);
  EXPECT_NE(Log().find("UIPrefs: knobMode=1"), std::string::npos);
}

TEST_F(UIPrefsFixture, AMessageIsKeptSavedAndSentBack)
{
  auto& plug = Make();
  Send(kMsgTagUIPrefs, R"({"lang":"ja","knobMode":"jump"})");
  EXPECT_EQ(plug.GetUIPrefs(), R"({"knobMode":"jump","lang":"ja"})");
  EXPECT_EQ(plug.GetKnobMode(), kKnobModeJump);
  EXPECT_EQ(ReadFile(PrefsFile()), "{\n  \"knobMode\": \"jump\",\n  \"lang\": \"ja\"\n}\n");
  Scripts().clear();
  Send(kMsgTagRequestInit, "");
  EXPECT_EQ(UIPrefsMessages(), std::vector<std::string>{R"({"knobMode":"jump","lang":"ja"})"});
}

TEST_F(UIPrefsFixture, TrailingGarbageIsRefusedAndChangesNothing)
{
  auto& plug = Make();
  Send(kMsgTagUIPrefs, R"({"knobMode":"jump"})");
  const std::string saved = ReadFile(PrefsFile());
  const std::string garbage = R"({"knobMode":"pickup"} x)";
  Send(kMsgTagUIPrefs, garbage);
  EXPECT_EQ(plug.GetUIPrefs(), R"({"knobMode":"jump"})");
  EXPECT_EQ(plug.GetKnobMode(), kKnobModeJump);
  EXPECT_EQ(ReadFile(PrefsFile()), saved);
  EXPECT_NE(Log().find("UIPrefs: ignoring malformed payload (" + std::to_string(garbage.size()) + " bytes)"),
            std::string::npos);
}

// A preferences file or message nested 200,000 deep (400 KB) would be
// walked by recursion when the kept text is made, and written back 50,000
// deep it made a 5 GB file: the parser refuses it, and nothing is kept,
// sent or written.
TEST_F(UIPrefsFixture, AFileOrMessageNestedTooDeeplyIsRefused)
{
  const std::string deep = R"({"lang":"ja","x":)" + std::string(200000, '[') + std::string(200000, ']') + "}";
  std::filesystem::create_directories(PrefsFile().parent_path());
  std::ofstream(PrefsFile(), std::ios::binary) << deep;
  auto& plug = Make();
  EXPECT_EQ(plug.GetUIPrefs(), "");
  EXPECT_NE(Log().find("UIPrefs: load failed (JSON nested too deeply: " + PrefsFile().string() + ")"),
            std::string::npos)
      << Log();

  Send(205, R"({"knobMode":"jump"})");
  const std::string saved = ReadFile(PrefsFile());
  Send(205, deep);
  EXPECT_EQ(plug.GetUIPrefs(), R"({"knobMode":"jump"})");
  EXPECT_EQ(ReadFile(PrefsFile()), saved);
  EXPECT_NE(Log().find("UIPrefs: ignoring malformed payload (" + std::to_string(deep.size()) + " bytes)"),
            std::string::npos);
}

// A preferences file whose object, kept, could never be handed back to the
// page in one call is ignored at start-up as an unreadable one is: nothing
// is kept or sent (the page takes its own defaults), and the file stays as
// it is. The longest kept text one call carries is 196590 bytes:
// SAMFD(205, 262121, '<262120 Base64 characters>') is 262142 characters,
// and four more characters go past the limit of 262144.
struct PrefsFileCase
{
  const char* name;
  size_t keptBytes;
  bool kept;
};

class UIPrefsFileAtStart : public UIPrefsFixture, public ::testing::WithParamInterface<PrefsFileCase>
{
};

TEST_P(UIPrefsFileAtStart, IsKeptOnlyWhenOneCallCarriesItToThePage)
{
  const PrefsFileCase& c = GetParam();
  const std::string head = R"({"knobMode":"jump","lang":"ja","pad":")";
  const std::string compact = head + std::string(c.keptBytes - head.size() - 2, 'x') + R"("})";
  ASSERT_EQ(compact.size(), c.keptBytes);
  // Written as the program writes it: indented, so not the kept text.
  const std::string file = "{\n  \"knobMode\": \"jump\",\n  \"lang\": \"ja\",\n  \"pad\": \"" +
                           std::string(c.keptBytes - head.size() - 2, 'x') + "\"\n}\n";
  std::filesystem::create_directories(PrefsFile().parent_path());
  std::ofstream(PrefsFile(), std::ios::binary) << file;

  auto& plug = Make();
  Send(kMsgTagRequestInit, "");
  const std::string log = Log();
  EXPECT_EQ(ReadFile(PrefsFile()), file);
  if (c.kept)
  {
    EXPECT_EQ(plug.GetUIPrefs(), compact);
    EXPECT_EQ(plug.GetKnobMode(), kKnobModeJump);
    EXPECT_EQ(UIPrefsMessages(), std::vector<std::string>{compact});
    EXPECT_NE(log.find("UIPrefs sent: " + std::to_string(c.keptBytes) + " bytes"), std::string::npos);
  }
  else
  {
    EXPECT_EQ(plug.GetUIPrefs(), "");
    EXPECT_EQ(plug.GetKnobMode(), kKnobModeScaling);
    EXPECT_TRUE(UIPrefsMessages().empty());
    EXPECT_NE(log.find("UIPrefs: " + PrefsFile().string() + " holds " + std::to_string(c.keptBytes) +
                       " bytes of preferences, too large to be sent to the page, ignoring"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("UIPrefs sent:"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, UIPrefsFileAtStart,
                         ::testing::Values(PrefsFileCase{"LongestOneCallCarries", 196590, true},
                                           PrefsFileCase{"OneByteMore", 196591, false},
                                           // Read whole (under the readers' 1 MB), never sent.
                                           PrefsFileCase{"NineHundredKilobytes", 900000, false}),
                         [](const auto& info) { return odl::test::CaseName(info.param.name); });

struct KnobMessageCase
{
  const char* payload;
  int32_t mode;
};

class UIPrefsKnobMessageTest : public UIPrefsFixture, public ::testing::WithParamInterface<KnobMessageCase>
{
};

TEST_P(UIPrefsKnobMessageTest, TheKnobModeFollowsEveryMessage)
{
  auto& plug = Make();
  Send(kMsgTagUIPrefs, R"({"knobMode":"jump"})");
  ASSERT_EQ(plug.GetKnobMode(), kKnobModeJump);
  Send(kMsgTagUIPrefs, GetParam().payload);
  EXPECT_EQ(plug.GetKnobMode(), GetParam().mode);
  EXPECT_NE(Log().find("UIPrefs: knobMode=" + std::to_string(GetParam().mode)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Modes, UIPrefsKnobMessageTest,
                         ::testing::Values(KnobMessageCase{R"({"knobMode":"pickup"})", kKnobModePickup},
                                           KnobMessageCase{R"({"knobMode":"Pickup"})", kKnobModeScaling},
                                           KnobMessageCase{R"({"knobMode":"scaling"})", kKnobModeScaling},
                                           KnobMessageCase{R"({"lang":"en"})", kKnobModeScaling},
                                           // An empty message forgets the preferences: scaling.
                                           KnobMessageCase{"", kKnobModeScaling}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName(c.payload);
                         });

// A preferences file that is there but ignored at start-up (too large to be
// sent to the page, over the readers' limit of 1 MB, unreadable, not an
// object): the page load's log line names the file and says why none were
// sent.
struct IgnoredFileCase
{
  const char* name;
  std::string (*text)();
  std::string (*why)(const std::string& path);
};

void PrintTo(const IgnoredFileCase& c, std::ostream* os)
{
  *os << c.name;
}

class UIPrefsIgnoredFile : public UIPrefsFixture, public ::testing::WithParamInterface<IgnoredFileCase>
{
};

TEST_P(UIPrefsIgnoredFile, IsNamedWithItsReasonWhenThePageLoads)
{
  const IgnoredFileCase& c = GetParam();
  std::filesystem::create_directories(PrefsFile().parent_path());
  std::ofstream(PrefsFile(), std::ios::binary) << c.text();
  auto& plug = Make();
  Send(kMsgTagRequestInit, "");
  EXPECT_EQ(plug.GetUIPrefs(), "");
  const std::string log = Log();
  EXPECT_NE(log.find("UIPrefs: none sent: " + PrefsFile().string() + " was ignored (" + c.why(PrefsFile().string()) +
                     ")\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("no preferences file"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Files, UIPrefsIgnoredFile,
    ::testing::Values(
        // {"pad":"..."} kept as it is: one byte more than one call carries.
        IgnoredFileCase{"TooLargeForThePage", [] { return R"({"pad":")" + std::string(196591 - 10, 'x') + R"("})"; },
                        [](const std::string&)
                        { return std::string("196591 bytes of preferences, too large to be sent to the page"); }},
        IgnoredFileCase{"OverTheReadersLimit", [] { return R"({"pad":")" + std::string(1100000, 'x') + R"("})"; },
                        [](const std::string& path) { return "unreadable: File too large: " + path; }},
        IgnoredFileCase{"NestedTooDeeply",
                        [] { return R"({"x":)" + std::string(200000, '[') + std::string(200000, ']') + "}"; },
                        [](const std::string& path) { return "unreadable: JSON nested too deeply: " + path; }},
        IgnoredFileCase{"NotAnObject", [] { return std::string("[1, 2]"); },
                        [](const std::string&) { return std::string("not a JSON object"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UIPrefsFixture, PreferencesThePageClearedAreNamedSoWhenThePageLoads)
{
  Make();
  Send(kMsgTagUIPrefs, "");
  Send(kMsgTagRequestInit, "");
  EXPECT_TRUE(UIPrefsMessages().empty());
  EXPECT_NE(Log().find("UIPrefs: none sent: the page cleared them\r\n"), std::string::npos) << Log();
}

} // namespace
} // namespace odl::test
