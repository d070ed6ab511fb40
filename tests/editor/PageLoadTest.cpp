// Loading the embedded page: extracted beside the settings, rewritten only
// when it differs, shown from its text (with the bridge) when it cannot be
// written, and a built-in error page (never a file found elsewhere) when the
// build has none.

#include <cerrno>
#include <chrono>
#include <optional>

#include "EditorTestSupport.h"
#include "core/UserFolders.h"
#include "editor/PageFile.h"
#include "support/TemporaryFileFault.h"
#include "tests/support/CaseName.h"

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

// The page's file cannot be made this build's page: whatever lies there is
// never shown, and the page is shown from its text, with the same bridge.
enum class Unwritable
{
  ReadOnlyOlderCopy, // a protected file (0444 is refused to every user, root too)
  WebIsAFile,        // no folder can be made under a file, not even by root
  FullDiskOlderCopy, // no temporary file can be made beside the target
  FullDiskNoCopy
};

struct UnwritableCase
{
  const char* name;
  Unwritable how;
};

class UnwritablePageFile : public PageLoad, public testing::WithParamInterface<UnwritableCase>
{
};

TEST_P(UnwritablePageFile, ShowsThisBuildsPageFromItsTextWithTheBridge)
{
  auto& plug = MakeWithPage();
  const std::string older = "<!doctype html><html><body>an older page</body></html>";
  const Unwritable how = GetParam().how;
  fs::remove_all(Target().parent_path());
  if (how == Unwritable::WebIsAFile)
    std::ofstream(Target().parent_path()) << "a file where the folder should be";
  if (how == Unwritable::ReadOnlyOlderCopy || how == Unwritable::FullDiskOlderCopy)
  {
    fs::create_directories(Target().parent_path());
    std::ofstream(Target(), std::ios::binary) << older;
  }
  if (how == Unwritable::ReadOnlyOlderCopy)
    fs::permissions(Target(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  {
    std::optional<TemporaryFileFault> full;
    if (how == Unwritable::FullDiskOlderCopy || how == Unwritable::FullDiskNoCopy)
      full.emplace(ENOSPC);
    plug.LoadIndexHtml();
  }
  EXPECT_TRUE(mRecorder->mLoadedFile.empty()) << mRecorder->mLoadedFile;
  EXPECT_TRUE(mRecorder->mLoadedHtml.empty()); // the bridgeless text of our error page
  EXPECT_EQ(mRecorder->mLoadedPageText, kPage);
  EXPECT_NE(Log().find("LoadIndexHtml[Release]: disk extract failed ("), std::string::npos) << Log();
  EXPECT_NE(Log().find("is not this build's page and cannot be written: showing the page from memory"),
            std::string::npos)
      << Log();
  if (how == Unwritable::ReadOnlyOlderCopy || how == Unwritable::FullDiskOlderCopy)
  {
    EXPECT_EQ(ReadAll(Target()), older);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnwritablePageFile,
                         testing::Values(UnwritableCase{"ReadOnlyOlderCopy", Unwritable::ReadOnlyOlderCopy},
                                         UnwritableCase{"WebIsAFile", Unwritable::WebIsAFile},
                                         UnwritableCase{"FullDiskOlderCopy", Unwritable::FullDiskOlderCopy},
                                         UnwritableCase{"FullDiskNoCopy", Unwritable::FullDiskNoCopy}),
                         [](const auto& info) { return CaseName(info.param.name); });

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
