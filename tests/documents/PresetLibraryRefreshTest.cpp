// The library listing of a large library (20,000 patch files) as the page
// asks for it: at the page's load, at every opening of a menu, after a file
// changed. The page must end up holding exactly what a full scan lists, and
// no call into the plug-in on the UI thread (here: the test's thread) may
// walk to or read any of the library's files: the listing is made on the
// instance's own thread. What those calls cost in time is measured by
// bench/bench_documents.cpp.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DocumentTestSupport.h"
#include "core/MsgTag.h"
#include "documents/FactoryPresets.h"
#include "documents/PresetLibrary.h"
#include "tests/support/CaseName.h"

namespace fs = std::filesystem;

namespace odl::test
{
namespace
{

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Under the sanitizers the same changes in a tenth of the library: what they
// check does not depend on its size, and 20,000 files cost a minute a case
// there.
constexpr int kFolders = 10;
#else
constexpr int kFolders = 100;
#endif
constexpr int kFilesPerFolder = 200; // 20,000 files in all
// Generous: a first scan of 20,000 files on a busy machine, under a sanitizer.
constexpr auto kListingWait = std::chrono::seconds(300);

// A patch document of a fixed size whose key mode is Whole (0) or Dual (1).
std::string PatchText(bool whole)
{
  return std::string(R"({"format":"com.ondrel.patch","kind":"patch","patch":{"params":{"patch.keyMode":)") +
         (whole ? "0" : "1") + "}}}\n";
}

void WritePatch(const fs::path& file, bool whole)
{
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << PatchText(whole);
}

fs::path LibraryFile(const fs::path& root, int folder, int file)
{
  return root / ("Bank " + std::to_string(folder)) / ("Patch " + std::to_string(file) + ".onp");
}

// Whether a file of the library as made is Whole: every other one.
bool MadeWhole(int folder, int file)
{
  return (folder + file) % 2 == 0;
}

struct stat StatOf(const fs::path& file)
{
  struct stat st
  {
  };
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
  return st;
}

// Puts the file's access and change-of-content times back to those in `st`.
void RestoreTimes(const fs::path& file, const struct stat& st)
{
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

struct RefreshCase
{
  const char* name;
  // Before the editor opens (may be null).
  void (*prepare)(const fs::path& root);
  // After the page has its listing; the listing differs afterwards.
  void (*change)(const fs::path& root);
};

class PresetLibraryRefresh : public ::testing::TestWithParam<RefreshCase>
{
protected:
  // One library for every case, made once: each case changes its own files.
  static void SetUpTestSuite()
  {
    ASSERT_NO_THROW(sHome = MakePrivateFolder("odl-library"));
    const fs::path root = sHome / "Documents" / "Ondrel";
    for (int folder = 0; folder < kFolders; ++folder)
      for (int file = 0; file < kFilesPerFolder; ++file)
        WritePatch(LibraryFile(root, folder, file), MadeWhole(folder, file));
  }

  static void TearDownTestSuite()
  {
    std::error_code ec;
    fs::remove_all(sHome, ec);
  }

  void SetUp() override
  {
    // Without the suite's folder every path below would be the working folder's.
    ASSERT_FALSE(sHome.empty()) << "the suite's library could not be made";
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
    {
      const char* v = std::getenv(name);
      mSaved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    ::setenv("HOME", sHome.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (sHome / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (sHome / ".local/share").c_str(), 1);
    root = sHome / "Documents" / "Ondrel";
    // The factory presets' first installation in a process (it writes 368
    // files) is no part of listing the library.
    InstallFactoryPresetsOnce(root);
  }

  void TearDown() override
  {
    plug.reset();
    for (const auto& [name, value] : mSaved)
    {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

  // A call into the plug-in on the UI thread; the page then takes what it was sent.
  template <class F> void Call(const char* what, F&& call)
  {
    calls.Call(what, std::forward<F>(call));
    page.Take(plug->messages);
  }

  void OpenEditor()
  {
    Call("the initial state", [&] { plug->OnMessage(kMsgTagRequestInit, -1, 0, nullptr); });
  }

  void OpenPatchMenu()
  {
    const std::string action = R"({"operation":"refreshLibrary"})";
    Call("refreshLibrary",
         [&] { plug->OnMessage(kMsgTagPresetAction, -1, static_cast<int>(action.size()), action.data()); });
  }

  // The listing a full scan gives, as the page holds it. The scan runs on
  // this thread and counts its files as visited (else a count of none in the
  // calls into the plug-in would prove nothing).
  nlohmann::json FullScan() const
  {
    const size_t before = LibraryFilesVisitedOnThisThread();
    nlohmann::json listed = ScanPresetLibrary(root);
    EXPECT_GE(LibraryFilesVisitedOnThisThread() - before, listed.size());
    listed.push_back(MakeInitLibraryEntry());
    return listed;
  }

  // Idle ticks until the page holds the listing (or the wait ends).
  ::testing::AssertionResult TicksUntilThePageHolds(const nlohmann::json& expected)
  {
    const auto end = std::chrono::steady_clock::now() + kListingWait;
    while (page.patches != expected)
    {
      if (std::chrono::steady_clock::now() > end)
        return ::testing::AssertionFailure()
               << "the page holds " << page.patches.size() << " entries, a full scan " << expected.size();
      Call("an idle tick", [&] { plug->OnIdle(); });
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return ::testing::AssertionSuccess();
  }

  static fs::path sHome;
  fs::path root;
  std::unique_ptr<DocumentOndrel> plug;
  PageLibrary page;
  UiThreadCalls calls;

private:
  std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};

fs::path PresetLibraryRefresh::sHome;

TEST_P(PresetLibraryRefresh, ThePageGetsWhatAFullScanListsWithoutHoldingTheUiThread)
{
  if (GetParam().prepare)
    GetParam().prepare(root);
  plug = DocumentOndrel::Make();
  const nlohmann::json before = FullScan();
  OpenEditor();
  ASSERT_TRUE(TicksUntilThePageHolds(before));
  OpenPatchMenu();
  OpenPatchMenu();
  ASSERT_TRUE(TicksUntilThePageHolds(before));

  GetParam().change(root);
  const nlohmann::json after = FullScan();
  ASSERT_TRUE(after != before) << "the change must show in the listing";
  OpenPatchMenu();
  EXPECT_TRUE(TicksUntilThePageHolds(after));
  EXPECT_EQ(calls.mostFiles, 0u) << "files visited on the UI thread, the most by: " << calls.mostCall;
}

const RefreshCase kRefreshCases[] = {
    // Same size, same inode, within the same second.
    {"AFileRewrittenInPlace", nullptr,
     [](const fs::path& root) { WritePatch(LibraryFile(root, 1, 0), !MadeWhole(1, 0)); }},
    // Same size and inode, and its old modification time put back: only its
    // change time tells.
    {"AFileRewrittenWithItsOldTimes", nullptr,
     [](const fs::path& root)
     {
       const fs::path file = LibraryFile(root, 2, 0);
       const struct stat old = StatOf(file);
       WritePatch(file, !MadeWhole(2, 0));
       RestoreTimes(file, old);
     }},
    // Another file of the same size and times moved into its place.
    {"AFileReplacedByRename", nullptr,
     [](const fs::path& root)
     {
       const fs::path file = LibraryFile(root, 3, 0);
       const fs::path other = root / "Bank 3" / "replacement.tmp";
       const struct stat old = StatOf(file);
       WritePatch(other, !MadeWhole(3, 0));
       RestoreTimes(other, old);
       fs::rename(other, file);
     }},
    {"AFileAdded", nullptr, [](const fs::path& root) { WritePatch(root / "Bank 4" / "Added.onp", true); }},
    {"AFileRemoved", nullptr, [](const fs::path& root) { fs::remove(LibraryFile(root, 5, 7)); }},
    {"ANewNestedSubfolder", nullptr,
     [](const fs::path& root)
     {
       WritePatch(root / "Bank 6" / "New" / "Deeper" / "Nested.onp", true);
       WritePatch(root / "Bank 6" / "New" / "Shallow.onp", false);
     }},
    {"AFolderRemoved", nullptr, [](const fs::path& root) { fs::remove_all(root / "Bank 7"); }},
    // A link to a patch file pointed at another one: listed like the file.
    {"ALinkRetargeted",
     [](const fs::path& root)
     {
       fs::remove(root / "Bank 8" / "Link.onp");
       fs::create_symlink(LibraryFile(root, 8, 0), root / "Bank 8" / "Link.onp");
     },
     [](const fs::path& root)
     {
       const fs::path link = root / "Bank 8" / "Link.onp";
       fs::create_symlink(LibraryFile(root, 8, 1), root / "Bank 8" / "Link.tmp");
       fs::rename(root / "Bank 8" / "Link.tmp", link);
     }},
    // The file a link reaches rewritten: the link's entry follows it.
    {"ALinkedFileRewritten",
     [](const fs::path& root)
     {
       fs::remove(root / "Bank 9" / "Link.onp");
       fs::create_symlink(LibraryFile(root, 9, 0), root / "Bank 9" / "Link.onp");
     },
     [](const fs::path& root) { WritePatch(LibraryFile(root, 9, 0), !MadeWhole(9, 0)); }},
};

INSTANTIATE_TEST_SUITE_P(Changes, PresetLibraryRefresh, ::testing::ValuesIn(kRefreshCases),
                         [](const ::testing::TestParamInfo<RefreshCase>& info)
                         { return std::string(info.param.name); });

} // namespace
} // namespace odl::test
