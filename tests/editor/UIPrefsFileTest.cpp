/*
 * Tests the preferences file: loading it as compact JSON with sorted members, seeding the language
 * from the locale variables when no file exists, and saving indented text while keeping the
 * compact form for the session. Malformed payloads are refused without touching anything. A file
 * the loader would reject by size is not written, and the knob mode is read from the kept text.
 * Each fixture test gets its own temporary folder: TEMP points the log into it, XDG_CONFIG_HOME
 * the default preferences path, and the locale variables are cleared so the machine's locale
 * cannot leak in.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/Logger.h"
#include "editor/UIPrefsFile.h"
#include "tests/support/CaseName.h"

namespace fs = std::filesystem;
using odl::UIPrefsFile;

namespace
{

// Reads the file in binary mode, so the newlines compared against are the bytes on disk.
std::string ReadText(const fs::path& p)
{
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const fs::path& p, const std::string& text)
{
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete before the code under test reads it.
  std::ofstream(p, std::ios::binary) << text;
}

// A folder of its own for the preferences and the log, and a clean locale.
class UIPrefsFileTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Taken before TEMP points into a folder of a test (it is one of the
    // variables the temporary folder is read from).
    static const fs::path base = fs::temp_directory_path();
    // The process id and test name make the folder unique per run and per test, so leftovers from
    // one test cannot affect another.
    mDir = base / ("odl-uiprefs-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(mDir);
    // The log folder exists before TEMP points at it, because Log() reads the log file from there.
    fs::create_directories(mDir / "log");
    setenv("TEMP", (mDir / "log").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (mDir / "config").c_str(), 1);
    // Every test starts with no locale set. A test that needs one sets LANG itself.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
      unsetenv(name);
    // The logger is reset after the environment changes, and again in TearDown before the folder
    // is removed.
    odl::Logger::Instance().ResetForTesting();
    mFile = mDir / "preferences.json";
  }
  void TearDown() override
  {
    odl::Logger::Instance().ResetForTesting();
    unsetenv("TEMP");
    unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(mDir);
  }
  std::string Log() { return ReadText(mDir / "log" / "ondrel.log"); }

  fs::path mDir;
  fs::path mFile;
};

} // namespace

TEST_F(UIPrefsFileTest, FirstStartWithAJapaneseLocaleSeedsJapaneseAndWritesNoFile)
{
  // LANG alone decides here, since LC_ALL and LC_MESSAGES were unset in SetUp.
  setenv("LANG", "ja_JP.UTF-8", 1);
  const fs::path file = UIPrefsFile::DefaultPath();
  EXPECT_EQ(file, mDir / "config" / "Ondrel" / "preferences.json");
  // With no file present, Load returns a seeded {"lang":"ja"}. The file check that follows shows
  // seeding writes nothing to disk.
  EXPECT_EQ(UIPrefsFile::Load(file, UIPrefsFile::DefaultUILanguage()), R"({"lang":"ja"})");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_NE(Log().find("UIPrefs: " + file.string() + " not found, seeding lang=ja from OS locale"), std::string::npos);
}

// A null pointer stands for an unset variable. An empty string is set but empty, and is passed
// over like an unset one: LC_ALL "" with LC_MESSAGES "ja_JP.UTF-8" gives "ja".
struct LocaleCase
{
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
  const char* expected;
};

class UIPrefsLocaleTest : public ::testing::TestWithParam<LocaleCase>
{
};

TEST_P(UIPrefsLocaleTest, TheFirstLocaleSetDecides)
{
  const LocaleCase& c = GetParam();
  EXPECT_EQ(UIPrefsFile::LanguageOfLocale(c.lcAll, c.lcMessages, c.lang), c.expected);
}

// The first non-empty variable of LC_ALL, LC_MESSAGES and LANG decides. "ja" must be its first two
// letters in any case. A single "j", "C" or nothing gives "en", and "de_DE" in LC_ALL wins over
// Japanese further down.
INSTANTIATE_TEST_SUITE_P(
    Locales, UIPrefsLocaleTest,
    ::testing::Values(LocaleCase{nullptr, nullptr, "ja_JP.UTF-8", "ja"}, LocaleCase{nullptr, nullptr, "JA", "ja"},
                      LocaleCase{nullptr, nullptr, "jA_JP", "ja"},
                      LocaleCase{"en_US.UTF-8", nullptr, "ja_JP.UTF-8", "en"},
                      LocaleCase{"", "ja_JP.UTF-8", "en_GB", "ja"}, LocaleCase{"", "", "ja", "ja"},
                      LocaleCase{nullptr, nullptr, "j", "en"}, LocaleCase{nullptr, nullptr, "C", "en"},
                      LocaleCase{nullptr, nullptr, nullptr, "en"}, LocaleCase{"de_DE", "ja_JP", "ja_JP", "en"}),
    [](const auto& info)
    {
      const auto& c = info.param;
      return odl::test::CaseName("All", c.lcAll, "Messages", c.lcMessages, "Lang", c.lang);
    });

// A pretty-printed file comes back compact with its members in sorted order. The log reports the
// size of that kept text.
TEST_F(UIPrefsFileTest, AFileIsKeptCompactWithItsMembersSorted)
{
  WriteText(mFile,
            "{\n  \"lang\": \"en\",\n  \"knobMode\": \"pickup\",\n  \"toneTabOrder\": [\"lower\", \"upper\"]\n}\n");
  const std::string kept = UIPrefsFile::Load(mFile, "ja");
  EXPECT_EQ(kept, R"({"knobMode":"pickup","lang":"en","toneTabOrder":["lower","upper"]})");
  EXPECT_NE(Log().find("UIPrefs: loaded " + std::to_string(kept.size()) + " bytes from " + mFile.string()),
            std::string::npos);
}

// Both an array and a truncated object give no preferences. The broken file is left as found, not
// overwritten with seeded text.
TEST_F(UIPrefsFileTest, AFileThatIsNoObjectOrNoJsonGivesNoPreferences)
{
  WriteText(mFile, "[1, 2]");
  EXPECT_EQ(UIPrefsFile::Load(mFile, "en"), "");
  EXPECT_NE(Log().find("UIPrefs: " + mFile.string() + " is not a JSON object, ignoring"), std::string::npos);

  WriteText(mFile, "{\"lang\": ");
  EXPECT_EQ(UIPrefsFile::Load(mFile, "en"), "");
  EXPECT_NE(Log().find("UIPrefs: load failed ("), std::string::npos);
  // Nothing is seeded over a file that is there.
  EXPECT_EQ(ReadText(mFile), "{\"lang\": ");
}

// Save keeps the compact sorted form and writes the file with two-space indentation and a trailing
// newline. Loading that file gives back exactly the kept text.
TEST_F(UIPrefsFileTest, APayloadIsKeptAndWrittenIndented)
{
  std::string kept;
  ASSERT_TRUE(UIPrefsFile::Save(mFile, R"({"lang":"ja","knobMode":"jump","flowOverlayEnabled":true})", kept));
  EXPECT_EQ(kept, R"({"flowOverlayEnabled":true,"knobMode":"jump","lang":"ja"})");
  EXPECT_EQ(ReadText(mFile), "{\n  \"flowOverlayEnabled\": true,\n  \"knobMode\": \"jump\",\n  \"lang\": \"ja\"\n}\n");
  // The bytes of the file, not of the kept text.
  EXPECT_NE(Log().find("UIPrefs: saved " + std::to_string(ReadText(mFile).size()) + " bytes to " + mFile.string()),
            std::string::npos);
  EXPECT_EQ(UIPrefsFile::Load(mFile, "en"), kept);
}

// Trailing text, two objects, an array, a string, empty text and a truncated object are all
// refused. Save returns false, and both the kept text and the file stay as they were. The logged
// size is the payload's length, 0 for the empty one.
TEST_F(UIPrefsFileTest, AMalformedPayloadChangesNothing)
{
  std::string kept = R"({"lang":"en"})";
  WriteText(mFile, "{\"lang\": \"en\"}\n");
  for (const std::string& payload :
       {std::string(R"({"lang":"ja"} trailing)"), std::string(R"({"lang":"ja"}{})"), std::string("[]"),
        std::string("\"ja\""), std::string(""), std::string("{\"lang\":")})
  {
    EXPECT_FALSE(UIPrefsFile::Save(mFile, payload, kept)) << payload;
    EXPECT_NE(Log().find("UIPrefs: ignoring malformed payload (" + std::to_string(payload.size()) + " bytes)"),
              std::string::npos)
        << payload;
  }
  EXPECT_EQ(kept, R"({"lang":"en"})");
  EXPECT_EQ(ReadText(mFile), "{\"lang\": \"en\"}\n");
}

// The kept text is session state, so it changes and Save returns true even though the write
// failed.
TEST_F(UIPrefsFileTest, AFailedWriteStillUpdatesTheKeptText)
{
  // Its folder cannot be made: a file of that name is in the way.
  WriteText(mDir / "blocker", "x");
  const fs::path unwritable = mDir / "blocker" / "preferences.json";
  std::string kept;
  ASSERT_TRUE(UIPrefsFile::Save(unwritable, R"({"lang":"ja"})", kept));
  EXPECT_EQ(kept, R"({"lang":"ja"})");
  EXPECT_FALSE(fs::exists(unwritable));
  EXPECT_NE(Log().find("UIPrefs: save failed ("), std::string::npos);
}

// A message whose file the loader would refuse by its size is kept for the
// session but not written: the old file stays, and the next start reads its
// language and knob mode. The indentation of the file makes a message nested
// 200 deep (20 KB) a file of almost 4 MB.
struct OversizedPrefsCase
{
  const char* name;
  // The case lambdas capture nothing, so they convert to this plain function pointer.
  nlohmann::json (*extra)(); // added to an ordinary message
};

class UIPrefsOversized : public UIPrefsFileTest, public ::testing::WithParamInterface<OversizedPrefsCase>
{
};

TEST_P(UIPrefsOversized, IsKeptButNotWrittenAndTheOldFileStaysReadable)
{
  std::string kept;
  // The first save writes a readable file; its bytes are what must survive the oversized save.
  ASSERT_TRUE(UIPrefsFile::Save(mFile, R"({"lang":"ja","knobMode":"pickup"})", kept));
  const std::string old = ReadText(mFile);

  const std::string payload =
      nlohmann::json{{"lang", "en"}, {"knobMode", "jump"}, {"extra", GetParam().extra()}}.dump();
  ASSERT_TRUE(UIPrefsFile::Save(mFile, payload, kept));
  EXPECT_TRUE(kept == payload) << "the kept text is the message's";
  EXPECT_EQ(ReadText(mFile), old);
  EXPECT_NE(Log().find("UIPrefs: save failed (File too large to be read back (more than 1048576 bytes): " +
                       mFile.string() + ")"),
            std::string::npos);

  const std::string next = UIPrefsFile::Load(mFile, "en");
  EXPECT_EQ(next, R"({"knobMode":"pickup","lang":"ja"})");
  EXPECT_EQ(UIPrefsFile::KnobModeOf(next), odl::kKnobModePickup);
}

INSTANTIATE_TEST_SUITE_P(Messages, UIPrefsOversized,
                         ::testing::Values(OversizedPrefsCase{"TwentyKilobytesNestedTwoHundredDeep",
                                                              []
                                                              {
                                                                // 9000 zeros wrapped 200 times in {"a":…} give
                                                                // roughly 18 KB of compact JSON. Indented, each zero
                                                                // sits about 202 levels deep, on a line of about 404
                                                                // spaces, and 9000 such lines come to about 3.6 MB,
                                                                // over the 1,048,576-byte limit in the log message.
                                                                nlohmann::json v = std::vector<int>(9000, 0);
                                                                for (int i = 0; i < 200; ++i)
                                                                  v = nlohmann::json{{"a", std::move(v)}};
                                                                return v;
                                                              }},
                                           OversizedPrefsCase{
                                               "FlatOneAndAHalfMegabytes",
                                               [] { return nlohmann::json(std::string(1536 * 1024, 'x')); }}),
                         [](const auto& info) { return odl::test::CaseName(info.param.name); });

struct KnobCase
{
  const char* kept;
  int32_t mode;
};

class UIPrefsKnobModeTest : public ::testing::TestWithParam<KnobCase>
{
};

TEST_P(UIPrefsKnobModeTest, KnobModeOfTheKeptText)
{
  EXPECT_EQ(UIPrefsFile::KnobModeOf(GetParam().kept), GetParam().mode) << GetParam().kept;
}

// Only the exact lowercase strings "jump", "pickup" and "scaling" are recognised. Wrong case, a
// number, a missing key, a non-object and empty text all give scaling.
INSTANTIATE_TEST_SUITE_P(Modes, UIPrefsKnobModeTest,
                         ::testing::Values(KnobCase{R"({"knobMode":"jump"})", odl::kKnobModeJump},
                                           KnobCase{R"({"knobMode":"pickup"})", odl::kKnobModePickup},
                                           KnobCase{R"({"knobMode":"scaling"})", odl::kKnobModeScaling},
                                           KnobCase{R"({"knobMode":"Pickup"})", odl::kKnobModeScaling},
                                           KnobCase{R"({"knobMode":"JUMP"})", odl::kKnobModeScaling},
                                           KnobCase{R"({"knobMode":1})", odl::kKnobModeScaling},
                                           KnobCase{R"({"lang":"en"})", odl::kKnobModeScaling},
                                           KnobCase{R"(["jump"])", odl::kKnobModeScaling},
                                           KnobCase{"", odl::kKnobModeScaling}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName(c.kept);
                         });
