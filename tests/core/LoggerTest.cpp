#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/Logger.h"
#include "support/FileNodes.h"

namespace fs = std::filesystem;
using odl::Logger;

namespace
{
std::string ReadAll(const fs::path& p)
{
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Points the logger at a fresh folder through TEMP for one test.
class LoggerTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    mDir = fs::temp_directory_path() / ("odl-logger-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(mDir);
    fs::create_directories(mDir);
    for (const char* v : {"TEMP", "TMP", "TMPDIR"})
    {
      const char* old = std::getenv(v);
      mSaved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
    }
    setenv("TEMP", mDir.c_str(), 1);
    Logger::Instance().ResetForTesting();
  }
  void TearDown() override
  {
    Logger::Instance().ResetForTesting();
    for (auto& [name, value] : mSaved)
    {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    std::error_code ec;
    fs::permissions(mDir, fs::perms::owner_all, ec);
    fs::remove_all(mDir, ec);
  }
  fs::path mDir;
  std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};
} // namespace

TEST_F(LoggerTest, FirstMessageMovesThePreviousLogAsideAndWritesABanner)
{
  {
    std::ofstream old(mDir / "ondrel.log");
    old << "previous run\r\n";
  }
  Logger::Instance().Log("OnReset: rate=%d", 48000);
  EXPECT_EQ(ReadAll(mDir / "ondrel-prev.log"), "previous run\r\n");
  const std::string text = ReadAll(mDir / "ondrel.log");
  EXPECT_NE(text.find("] ===== Ondrel logger opened (" + (mDir / "ondrel.log").string() + ") =====\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("] OnReset: rate=48000\r\n"), std::string::npos);
  // Every line is "[hh:mm:ss.mmm] ..."
  EXPECT_EQ(text[0], '[');
  EXPECT_EQ(text[13], ']');
  EXPECT_EQ(text[3], ':');
  EXPECT_EQ(text[9], '.');
}

TEST_F(LoggerTest, FallsBackFromTempToTmpToTmpdir)
{
  unsetenv("TEMP");
  setenv("TMP", mDir.c_str(), 1);
  EXPECT_EQ(Logger::LogFolder(), mDir.string());
  unsetenv("TMP");
  setenv("TMPDIR", "/some/where", 1);
  EXPECT_EQ(Logger::LogFolder(), "/some/where");
  unsetenv("TMPDIR");
  EXPECT_EQ(Logger::LogFolder(), "/tmp");
}

TEST_F(LoggerTest, LongMessagesAreCutAt1023Bytes)
{
  const std::string big(2000, 'x');
  Logger::Instance().Log("%s", big.c_str());
  const std::string text = ReadAll(mDir / "ondrel.log");
  EXPECT_NE(text.find("] " + std::string(1023, 'x') + "\r\n"), std::string::npos);
  EXPECT_EQ(text.find(std::string(1024, 'x')), std::string::npos);
}

TEST_F(LoggerTest, LineFeedsInsideAMessageBecomeCrLf)
{
  Logger::Instance().Log("first\nsecond");
  const std::string text = ReadAll(mDir / "ondrel.log");
  EXPECT_NE(text.find("] first\r\nsecond\r\n"), std::string::npos);
}

// Under a file size limit (its signal at the default action, as a host may
// leave it) the log takes lines while they fit: a line that would pass the
// limit is dropped whole, a later one that fits is written, and the program
// goes on. The line with a line feed inside counts its added carriage return.
TEST_F(LoggerTest, ALineThatWouldPassTheFileSizeLimitIsDroppedAndTheProgramGoesOn)
{
  const fs::path file = mDir / "ondrel.log";
  const std::string big(900, 'b');
  const auto logNearTheLimit = [&]
  {
    Logger::Instance().Log("first");
    const uintmax_t used = fs::file_size(file);
    // "[hh:mm:ss.mmm] " before the text and CR LF after it: the first fill
    // would end exactly at the limit but for the carriage return added
    // before its line feed, the second ends exactly there.
    const std::string overByOne(1024 - used - 15 - 2 - 1, 'o');
    const std::string exact(1024 - used - 15 - 2, 'f');
    Logger::Instance().Log("%s", big.c_str());
    Logger::Instance().Log("%s\n", overByOne.c_str());
    Logger::Instance().Log("%s", exact.c_str());
    return fs::file_size(file) == 1024 ? 0 : 1;
  };
  const int code = odl::test::RunUnderFileSizeLimit(1024, logNearTheLimit);
  EXPECT_NE(code, 128 + SIGXFSZ) << "a log line went past the limit and its signal ended the process";
  EXPECT_EQ(code, 0);
  const std::string text = ReadAll(file);
  EXPECT_NE(text.find("] first\r\n"), std::string::npos);
  EXPECT_EQ(text.find(big), std::string::npos);
  EXPECT_EQ(text.find("oo"), std::string::npos);
  EXPECT_EQ(text.size(), 1024u);
  EXPECT_EQ(text.substr(text.size() - 3), "f\r\n");
}

TEST_F(LoggerTest, ConcurrentWritersNeverInterleaveLines)
{
  constexpr int kThreads = 8, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(
        [t]
        {
          for (int i = 0; i < kLines; ++i)
            Logger::Instance().Log("writer%d: line %d of a message that is long enough to tear", t, i);
        });
  for (auto& th : threads)
    th.join();
  std::istringstream in(ReadAll(mDir / "ondrel.log"));
  std::string line;
  int count = 0;
  while (std::getline(in, line))
  {
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\r');
    if (line.find("writer") != std::string::npos)
    {
      ++count;
      EXPECT_NE(line.find("long enough to tear\r"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(count, kThreads * kLines);
}

TEST_F(LoggerTest, AnUnwritableFolderLosesMessagesButNeverStopsTheProgram)
{
  if (::geteuid() == 0)
  {
    // root writes anywhere; a folder that does not exist shows the same path
    setenv("TEMP", (mDir / "missing" / "deeper").c_str(), 1);
  }
  else
  {
    fs::permissions(mDir, fs::perms::owner_read | fs::perms::owner_exec);
  }
  Logger::Instance().Log("dropped");
  Logger::Instance().Log("dropped again");
  setenv("TEMP", mDir.c_str(), 1);
  fs::permissions(mDir, fs::perms::owner_all);
  Logger::Instance().Log("kept");
  const std::string text = ReadAll(mDir / "ondrel.log");
  EXPECT_NE(text.find("kept"), std::string::npos);
  EXPECT_EQ(text.find("dropped"), std::string::npos);
}

TEST_F(LoggerTest, ASecondFailedOpenDoesNotRotateThePreviousLogAgain)
{
  {
    std::ofstream old(mDir / "ondrel-prev.log");
    old << "run before last\r\n";
  }
  {
    std::ofstream cur(mDir / "ondrel.log");
    cur << "last run\r\n";
  }
  Logger::Instance().SetOpenFailsForTesting(true);
  Logger::Instance().Log("lost 1"); // rotates, then fails to open
  Logger::Instance().Log("lost 2"); // fails again: must not rotate again
  EXPECT_EQ(ReadAll(mDir / "ondrel-prev.log"), "last run\r\n");
  Logger::Instance().SetOpenFailsForTesting(false);
  Logger::Instance().Log("kept");
  EXPECT_EQ(ReadAll(mDir / "ondrel-prev.log"), "last run\r\n");
  const std::string text = ReadAll(mDir / "ondrel.log");
  EXPECT_NE(text.find("kept"), std::string::npos);
  EXPECT_EQ(text.find("lost"), std::string::npos);
}

TEST_F(LoggerTest, NeverFollowsALinkPlantedAtTheLogName)
{
  const fs::path target = mDir / "victim.txt";
  {
    std::ofstream v(target);
    v << "precious";
  }
  // The rotation moves an existing file away first, so plant the link after
  // this process has rotated: log once, close, then replace the file by a link.
  Logger::Instance().Log("first");
  Logger::Instance().ResetForTesting();
  fs::remove(mDir / "ondrel-prev.log");
  fs::remove(mDir / "ondrel.log");
  fs::create_symlink(target, mDir / "ondrel-prev.log");
  fs::create_symlink(target, mDir / "ondrel.log");
  Logger::Instance().Log("second");
  EXPECT_EQ(ReadAll(target), "precious");
}

TEST_F(LoggerTest, TheFileIsReadableByTheUserOnly)
{
  Logger::Instance().Log("private");
  struct stat st;
  ASSERT_EQ(::stat((mDir / "ondrel.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
}

// Outside text reaches a message only through %s (or %c): its control
// characters are escaped, so a line feed in it cannot start a forged line.
struct EscapeCase
{
  const char* name;
  std::string text;
  std::string logged;
};

void PrintTo(const EscapeCase& c, std::ostream* os)
{
  *os << c.name;
}

class LoggerOutsideText : public LoggerTest, public ::testing::WithParamInterface<EscapeCase>
{
};

TEST_P(LoggerOutsideText, ControlCharactersAreEscaped)
{
  Logger::Instance().Log("Key: code=%s end", GetParam().text.c_str());
  const std::string text = ReadAll(mDir / "ondrel.log");
  EXPECT_NE(text.find("] Key: code=" + GetParam().logged + " end\r\n"), std::string::npos) << text;
  // The banner and this message: two lines.
  size_t lines = 0;
  for (char c : text)
    lines += c == '\n' ? 1 : 0;
  EXPECT_EQ(lines, 2u) << text;
}

INSTANTIATE_TEST_SUITE_P(Texts, LoggerOutsideText,
                         ::testing::Values(EscapeCase{"LineFeedForgingALine", "KeyA\n[12:00:00.000] OnReset: done",
                                                      "KeyA\\n[12:00:00.000] OnReset: done"},
                                           EscapeCase{"CarriageReturn", "a\rb", "a\\rb"},
                                           EscapeCase{"Tab", "a\tb", "a\\tb"},
                                           EscapeCase{"EscapeSequence", "\x1b[2J", "\\x1B[2J"},
                                           EscapeCase{"Delete", "a\x7f", "a\\x7F"},
                                           EscapeCase{"OtherControl", std::string("a\x01z"), "a\\x01z"},
                                           EscapeCase{"Utf8Unchanged", "Grüße 音色 \\n", "Grüße 音色 \\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoggerTest, AControlCharacterThroughPercentCIsEscapedToo)
{
  Logger::Instance().Log("c=%c|%c", '\n', 'x');
  EXPECT_NE(ReadAll(mDir / "ondrel.log").find("] c=\\n|x\r\n"), std::string::npos);
}

// Everything else formats as printf does.
TEST_F(LoggerTest, ConversionsFormatAsPrintfDoes)
{
  const long long big = -1234567890123LL;
  const size_t size = 4096;
  const void* pointer = &size;
  Logger::Instance().Log(
      "%d|%5i|%-4u|%x|%#X|%o|%lld|%zu|%ld|%hhd|%hu|%.2f|%8.3e|%g|%G|%a|%p|%%|%s|%.3s|%-6s|%*d|%.*f|%c|%s", -42, 7, 9u,
      255u, 255u, 8u, big, size, -5L, 65, 65535, 3.14159, 12345.678, 0.0001, 1e20, 1.0, pointer, "plain", "abcdef",
      "ab", 5, 3, 2, 2.71828, 'Q', static_cast<const char*>(nullptr));
  char expected[1024];
  std::snprintf(expected, sizeof(expected),
                "%d|%5i|%-4u|%x|%#X|%o|%lld|%zu|%ld|%hhd|%hu|%.2f|%8.3e|%g|%G|%a|%p|%%|%s|%.3s|%-6s|%*d|%.*f|%c|%s",
                -42, 7, 9u, 255u, 255u, 8u, big, size, -5L, 65, 65535, 3.14159, 12345.678, 0.0001, 1e20, 1.0, pointer,
                "plain", "abcdef", "ab", 5, 3, 2, 2.71828, 'Q', "(null)");
  EXPECT_NE(ReadAll(mDir / "ondrel.log").find(std::string("] ") + expected + "\r\n"), std::string::npos) << expected;
}
