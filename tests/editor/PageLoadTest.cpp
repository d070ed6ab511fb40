// Loading the embedded page: extracted beside the settings, rewritten only
// when it differs, shown from its text when it cannot be written, and a
// built-in error page (never a file found elsewhere) when the build has none.

#include <chrono>

#include "EditorTestSupport.h"
#include "core/UserFolders.h"
#include "editor/PageFile.h"

namespace odl::test
{
namespace
{

namespace fs = std::filesystem;

const std::string kPage = "<!doctype html><html><body>page</body></html>";

std::string ReadAll(const fs::path& p)
{
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class PageLoad : public EditorFixture
{
protected:
  EditorOndrel& MakeWithPage()
  {
    auto& plug = Make();
    plug.mPageBytes = kPage;
    mRecorder->mLoadedFile.clear();
    mRecorder->mLoadedHtml.clear();
    return plug;
  }
  fs::path Target() const { return mDir / "config" / "Ondrel" / "web" / "index.html"; }
};

TEST_F(PageLoad, OpeningTheEditorLoadsThePageWithDeveloperToolsAndMenusOff)
{
  Make();
  EXPECT_FALSE(mRecorder->mLoadedFile.empty());
  EXPECT_FALSE(mRecorder->mDevTools);
  EXPECT_FALSE(mRecorder->mContextMenus);
}

TEST_F(PageLoad, FirstRunCreatesTheFolderAndLoadsTheFile)
{
  auto& plug = MakeWithPage();
  fs::remove_all(mDir / "config");
  plug.LoadIndexHtml();
  EXPECT_EQ(ReadAll(Target()), kPage);
  EXPECT_EQ(mRecorder->mLoadedFile, Target().string());
  EXPECT_TRUE(mRecorder->mLoadedHtml.empty());
  EXPECT_NE(Log().find("LoadIndexHtml[Release]: embedded page 45 bytes"), std::string::npos) << Log();
}

TEST_F(PageLoad, ACopyWithOneChangedByteIsRewritten)
{
  auto& plug = MakeWithPage();
  std::string damaged = kPage;
  damaged[20] ^= 0x20;
  fs::create_directories(Target().parent_path());
  std::ofstream(Target(), std::ios::binary) << damaged;
  plug.LoadIndexHtml();
  EXPECT_EQ(ReadAll(Target()), kPage);
  EXPECT_EQ(mRecorder->mLoadedFile, Target().string());
}

TEST_F(PageLoad, AnIdenticalCopyIsNotWrittenAtAll)
{
  auto& plug = MakeWithPage();
  fs::create_directories(Target().parent_path());
  std::ofstream(Target(), std::ios::binary) << kPage;
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  fs::last_write_time(Target(), old);
  plug.LoadIndexHtml();
  EXPECT_EQ(fs::last_write_time(Target()), old);
  EXPECT_EQ(mRecorder->mLoadedFile, Target().string());
}

TEST_F(PageLoad, AnUnwritableFolderFallsBackToThePageText)
{
  auto& plug = MakeWithPage();
  std::ofstream(mDir / "blocker") << "a file where the folder should be";
  plug.mPageFolderOverride = (mDir / "blocker" / "web").string();
  plug.LoadIndexHtml();
  EXPECT_TRUE(mRecorder->mLoadedFile.empty());
  EXPECT_EQ(mRecorder->mLoadedHtml, kPage);
  EXPECT_NE(Log().find("LoadIndexHtml[Release]: disk extract failed ("), std::string::npos) << Log();
}

TEST_F(PageLoad, WithoutAnEmbeddedPageOnlyTheBuiltInErrorPageIsShown)
{
  auto& plug = MakeWithPage();
  plug.mPageBytes = {};
  // A page lying in the working directory must not be picked up.
  const fs::path cwd = fs::current_path();
  fs::current_path(mDir);
  std::ofstream("index.html") << "<html>stranger</html>";
  plug.LoadIndexHtml();
  fs::current_path(cwd);
  EXPECT_TRUE(mRecorder->mLoadedFile.empty());
  EXPECT_NE(mRecorder->mLoadedHtml.find("editor page is missing"), std::string::npos);
  EXPECT_EQ(mRecorder->mLoadedHtml.find("stranger"), std::string::npos);
}

TEST(PageFile, ExtractReportsWhatItDid)
{
  const fs::path dir = fs::temp_directory_path() / ("odl-pagefile-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  std::string error;
  EXPECT_EQ(PageFile::Extract(dir / "web" / "index.html", "abc", error), PageFile::Outcome::Written);
  EXPECT_EQ(PageFile::Extract(dir / "web" / "index.html", "abc", error), PageFile::Outcome::AlreadyCurrent);
  EXPECT_EQ(PageFile::Extract(dir / "web" / "index.html", "abd", error), PageFile::Outcome::Written);
  EXPECT_EQ(PageFile::Extract(dir / "web" / "index.html", "abde", error), PageFile::Outcome::Written);
  EXPECT_TRUE(PageFile::IsCurrent(dir / "web" / "index.html", "abde"));
  // A page larger than any settings file is compared whole all the same.
  const std::string large(3 << 20, 'p');
  EXPECT_EQ(PageFile::Extract(dir / "web" / "index.html", large, error), PageFile::Outcome::Written);
  EXPECT_EQ(PageFile::Extract(dir / "web" / "index.html", large, error), PageFile::Outcome::AlreadyCurrent);
  fs::remove_all(dir);
}

} // namespace
} // namespace odl::test
