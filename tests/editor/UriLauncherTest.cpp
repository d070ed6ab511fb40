// Web links: only http(s) without control characters, handed to the desktop's
// URI handler as one argument, never through a shell.

#include <chrono>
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
    std::ofstream(mScript) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << mOut.string() << ".part'\nmv '"
                           << mOut.string() << ".part' '" << mOut.string() << "'\n";
    fs::permissions(mScript, fs::perms::owner_all);
  }
  std::string WaitForOutput()
  {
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

TEST(UriLauncher, AMissingHandlerIsReportedNotThrown)
{
  EXPECT_FALSE(UriLauncher::Open("/nonexistent/xdg-open", "https://example.com/"));
}

} // namespace
} // namespace odl::test
