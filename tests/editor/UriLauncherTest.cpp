// Web links: only http(s) without control characters, handed to the desktop's
// URI handler as one argument, never through a shell.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "EditorTestSupport.h"
#include "core/MsgTag.h"
#include "editor/UriLauncher.h"
#include "tests/support/CaseName.h"

namespace odl::test
{
namespace
{

namespace fs = std::filesystem;

// Waits until every handler started by this process has ended.
::testing::AssertionResult NoneRunsWithinAMinute()
{
  // Polls Running() every 5 ms until it reaches zero, so a test waits for handlers that are still
  // running. The one-minute limit turns a handler that never ends into a failure instead of a hung
  // test.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (UriLauncher::Running() > 0)
  {
    if (std::chrono::steady_clock::now() > end)
      return ::testing::AssertionFailure() << UriLauncher::Running() << " handlers still run";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return ::testing::AssertionSuccess();
}

struct UrlCase
{
  std::string url;
  bool accepted;
};

class WebUrls : public ::testing::TestWithParam<UrlCase>
{
};

TEST_P(WebUrls, AreAcceptedOnlyAsHttpOrHttpsWithoutControlCharacters)
{
  EXPECT_EQ(UriLauncher::IsAcceptedWebUrl(GetParam().url), GetParam().accepted) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebUrls,
    ::testing::Values(UrlCase{"https://example.com/", true}, UrlCase{"http://", true}, UrlCase{"https://", true},
                      UrlCase{"http:/", false}, UrlCase{"HTTPS://example.com/", false}, UrlCase{"Http://x", false},
                      UrlCase{"ftp://example.com/", false}, UrlCase{"file:///etc/passwd", false}, UrlCase{"", false},
                      UrlCase{"javascript:alert(1)", false}, UrlCase{"https://a.example/\nb", false},
                      UrlCase{"https://a.example/\x7f", false}, UrlCase{std::string("https://a\0b", 11), false},
                      UrlCase{"https://example.com/a b;c$(d)", true}),
    [](const auto& info)
    {
      const auto& c = info.param;
      return odl::test::SpelledName(c.url);
    });

// A stand-in for xdg-open that writes its argument count and arguments.
class Opener : public EditorFixture
{
protected:
  void SetUp() override
  {
    EditorFixture::SetUp();
    mScript = mDir / "fake-xdg-open";
    mOut = mDir / "opened.txt";
    // The script writes its argument count and first argument to a .part file and then renames it.
    // WaitForOutput checks only whether mOut exists, so without the rename it could read a
    // half-written file.
    std::ofstream(mScript) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << mOut.string() << ".part'\nmv '"
                           << mOut.string() << ".part' '" << mOut.string() << "'\n";
    fs::permissions(mScript, fs::perms::owner_all);
  }
  std::string WaitForOutput()
  {
    // Gives up after 500 × 10 ms = 5 s; a file that never appears then reads as "", and the
    // comparison fails.
    for (int i = 0; i < 500 && !fs::exists(mOut); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(mOut);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path mScript, mOut;
};

TEST_F(Opener, TheUrlReachesTheHandlerAsOneUntouchedArgument)
{
  auto& plug = Make();
  plug.mUriOpener = mScript.string();
  // The URL holds a space, ';', '&' and "$(id)". Through a shell, this would split into several
  // arguments and create PWNED; the expected "1\n<url>\n" proves it arrived as one argument,
  // unchanged.
  const std::string url = "https://example.com/a b;touch " + (mDir / "PWNED").string() + "&x=$(id)";
  EXPECT_TRUE(Send(kMsgTagOpenUrl, url));
  EXPECT_EQ(WaitForOutput(), "1\n" + url + "\n");
  EXPECT_FALSE(fs::exists(mDir / "PWNED"));
}

TEST_F(Opener, ARefusedUrlNeverStartsTheHandler)
{
  auto& plug = Make();
  plug.mUriOpener = mScript.string();
  Send(kMsgTagOpenUrl, "file:///etc/passwd");
  // 200 ms gives a handler, had one been started, time to write its file; no file then means none
  // ran.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(mOut));
}

TEST_F(Opener, TheManualOpensFromTheDocumentsFolder)
{
  auto& plug = Make();
  plug.mUriOpener = mScript.string();
  const fs::path manual = mDir / "home" / "Documents" / "Ondrel" / "Ondrel-Manual-ja.pdf";
  fs::create_directories(manual.parent_path());
  std::ofstream(manual) << "%PDF";
  Send(kMsgTagOpenManualPdf, "ja");
  EXPECT_EQ(WaitForOutput(), "1\n" + manual.string() + "\n");
}

// A flood of links from the page starts a few handlers, the rest are
// refused at once and the log says so.
TEST_F(Opener, AFloodOfLinksStartsAFewHandlersAndTheLogSaysWhy)
{
  auto& plug = Make();
  const fs::path appender = mDir / "appending-xdg-open";
  const fs::path opened = mDir / "opened-lines.txt";
  // Each handler that runs appends one line, so the line count is the number of handlers that ran.
  std::ofstream(appender) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
  fs::permissions(appender, fs::perms::owner_all);
  plug.mUriOpener = appender.string();
  // Starts with none running, so handlers left over from earlier tests take no places.
  ASSERT_TRUE(NoneRunsWithinAMinute());
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 2000; ++i)
    Send(kMsgTagOpenUrl, "https://example.com/" + std::to_string(i));
  const auto elapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // Counts only after every handler has ended, since a handler still running may not have appended
  // its line yet.
  ASSERT_TRUE(NoneRunsWithinAMinute());
  std::ifstream in(opened);
  const auto lines = std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
  EXPECT_GE(lines, 1);
  // At most kBurst, plus one per whole kIntervalMs elapsed, plus one for credit earned near the
  // end. For example, with 2500 ms elapsed and kIntervalMs 1000, the bound is kBurst + 3.
  EXPECT_LE(lines, UriLauncher::kBurst + elapsedMs / UriLauncher::kIntervalMs + 1) << "in " << elapsedMs << " ms";
  EXPECT_NE(Log().find("OnMessage[OpenUrl]: not opened: too many openings at once"), std::string::npos) << Log();
}

TEST(UriLauncher, AMissingHandlerIsReportedNotThrown)
{
  // A handler path that does not exist is reported as a false return from Start and as NotStarted
  // from Open, and neither throws.
  EXPECT_FALSE(UriLauncher::Start("/nonexistent/xdg-open", "https://example.com/"));
  UriLauncher launcher;
  EXPECT_EQ(launcher.Open("/nonexistent/xdg-open", "https://example.com/"), UriLauncher::Outcome::NotStarted);
}

// At most kBurst openings at once, then one each kIntervalMs, the credit
// never above kBurst; handlers that ended are waited for between steps, so
// only the pace decides.
TEST(UriLauncher, OpensABurstThenOneASecond)
{
  using Outcome = UriLauncher::Outcome;
  struct Step
  {
    int64_t atMs;
    Outcome outcome;
  };
  // Four starts at 0 ms use up the burst, so the fifth is refused. At 999 ms less than one
  // interval has passed; 1000 ms earns one start; 1500 ms earns nothing new; 2000 ms earns one
  // more. At 60000 ms the 58 s gap would earn 58, but the credit is capped, so exactly four start
  // before a refusal.
  const Step steps[] = {{0, Outcome::Started},     {0, Outcome::Started},     {0, Outcome::Started},
                        {0, Outcome::Started},     {0, Outcome::TooMany},     {999, Outcome::TooMany},
                        {1000, Outcome::Started},  {1500, Outcome::TooMany},  {2000, Outcome::Started},
                        {60000, Outcome::Started}, {60000, Outcome::Started}, {60000, Outcome::Started},
                        {60000, Outcome::Started}, {60000, Outcome::TooMany}};
  int64_t now = 0;
  UriLauncher launcher;
  // A clock that returns `now` in ms, so only the table's times decide the pace.
  launcher.SetClock([&now] { return now; });
  for (const Step& step : steps)
  {
    // Waiting for the previous handler to end keeps the running limit from refusing any step.
    ASSERT_TRUE(NoneRunsWithinAMinute());
    now = step.atMs;
    // "true" ends at once, so each handler frees its place right away.
    EXPECT_EQ(launcher.Open("true", "https://example.com/"), step.outcome) << "at " << step.atMs << " ms";
  }
  // Only the last step is a refusal that follows a start, so the count of refusals in a row is
  // one.
  EXPECT_EQ(launcher.RefusedInARow(), 1);
}

// Handlers that do not end hold their places: no more than kMaxRunning run.
TEST_F(Opener, NoMoreHandlersRunAtOnceThanTheLimit)
{
  const fs::path release = mDir / "release";
  const fs::path waiter = mDir / "waiting-xdg-open";
  // Each waiter runs until the release file exists, so every started handler keeps holding its
  // place.
  std::ofstream(waiter) << "#!/bin/sh\nwhile [ ! -e '" << release.string() << "' ]; do sleep 0.05; done\n";
  fs::permissions(waiter, fs::perms::owner_all);
  ASSERT_TRUE(NoneRunsWithinAMinute());
  int64_t now = 0;
  UriLauncher launcher;
  launcher.SetClock([&now] { return now; });
  for (size_t i = 0; i < UriLauncher::kMaxRunning; ++i)
  {
    // Advancing 10 s before each call keeps the pace credit full, so a refusal can only come from
    // the running limit.
    now += 10000; // the pace never refuses here
    EXPECT_EQ(launcher.Open(waiter.string(), "https://example.com/"), UriLauncher::Outcome::Started);
  }
  now += 10000;
  EXPECT_EQ(launcher.Open(waiter.string(), "https://example.com/"), UriLauncher::Outcome::TooMany);
  // Creating the release file lets every waiter end and frees a place. The final wait lets the new
  // handler end before the test's folder is removed.
  std::ofstream(release) << "";
  ASSERT_TRUE(NoneRunsWithinAMinute());
  EXPECT_EQ(launcher.Open(waiter.string(), "https://example.com/"), UriLauncher::Outcome::Started);
  ASSERT_TRUE(NoneRunsWithinAMinute());
}

} // namespace
} // namespace odl::test
