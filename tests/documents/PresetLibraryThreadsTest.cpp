// The library scanned on the instances' own threads while the UI thread
// goes on: instances ending while their scan runs or waits for another's,
// the one left getting the whole listing, and no call into the plug-in on
// the UI thread walking to or reading any of the library's 5,000 files.
// ThreadSanitizer runs this.

#include <chrono>
#include <clocale>
#include <filesystem>
#include <thread>

#include "DocumentTestSupport.h"
#include "core/MsgTag.h"
#include "documents/FactoryPresets.h"
#include "documents/PresetLibrary.h"

namespace fs = std::filesystem;

namespace odl::test
{
namespace
{

constexpr int kFiles = 5000;

// A patch document whose key mode is Whole (0) or Dual (1), with numbers that
// have a decimal point.
std::string PatchText(bool whole)
{
  return std::string(R"({"format":"com.ondrel.patch","kind":"patch","patch":{"params":{"upper.vcf.cutoff":0.515625,)"
                     R"("lower.vcf.cutoff":0.25,"patch.keyMode":)") +
         (whole ? "0" : "1") + "}}}\n";
}

class PresetLibraryThreads : public TempHome
{
protected:
  void SetUp() override
  {
    TempHome::SetUp();
    for (int i = 0; i < kFiles; ++i)
    {
      const fs::path folder = root / ("Bank " + std::to_string(i % 10));
      fs::create_directories(folder);
      WriteText(folder / ("Patch " + std::to_string(i) + ".onp"), PatchText(i % 3 == 0));
    }
    // The factory presets' first installation in a process is no part of
    // listing the library.
    InstallFactoryPresetsOnce(root);
  }

  template <class F> void Call(const char* what, F&& call) { calls.Call(what, std::forward<F>(call)); }

  static void OpenEditor(DocumentOndrel& plug) { plug.OnMessage(kMsgTagRequestInit, -1, 0, nullptr); }
  static void Refresh(DocumentOndrel& plug)
  {
    const std::string action = R"({"operation":"refreshLibrary"})";
    plug.OnMessage(kMsgTagPresetAction, -1, static_cast<int>(action.size()), action.data());
  }

  // Idle ticks until the page of the instance holds the full scan's listing.
  ::testing::AssertionResult TicksUntilListed(DocumentOndrel& plug, PageLibrary& page, const nlohmann::json& expected)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    for (;;)
    {
      page.Take(plug.messages);
      if (page.patches == expected)
        return ::testing::AssertionSuccess();
      if (std::chrono::steady_clock::now() > end)
        return ::testing::AssertionFailure()
               << "the page holds " << page.patches.size() << " entries, a full scan " << expected.size();
      Call("an idle tick", [&] { plug.OnIdle(); });
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // A full scan on this thread, which counts every file as visited (else a
  // count of none in the calls into the plug-in would prove nothing).
  nlohmann::json FullScan() const
  {
    const size_t before = LibraryFilesVisitedOnThisThread();
    nlohmann::json listed = ScanPresetLibrary(root);
    EXPECT_GE(LibraryFilesVisitedOnThisThread() - before, listed.size());
    listed.push_back(MakeInitLibraryEntry());
    return listed;
  }

  UiThreadCalls calls;
};

TEST_F(PresetLibraryThreads, InstancesEndingWhileTheirScansRunOrWaitLeaveTheOthersListingWhole)
{
  const nlohmann::json before = FullScan();
  std::unique_ptr<DocumentOndrel> scanning = DocumentOndrel::Make();
  std::unique_ptr<DocumentOndrel> waiting = DocumentOndrel::Make();
  std::unique_ptr<DocumentOndrel> kept = DocumentOndrel::Make();
  // The first scan reads every file; the others wait for it.
  Call("the initial state", [&] { OpenEditor(*scanning); });
  Call("the initial state", [&] { OpenEditor(*waiting); });
  Call("the initial state", [&] { OpenEditor(*kept); });
  // (Their ends are the objects' own teardown, not measured here.)
  waiting.reset();
  scanning.reset();
  PageLibrary page;
  EXPECT_TRUE(TicksUntilListed(*kept, page, before));

  // The instance left lists a change, while another comes and goes.
  WriteText(root / "Bank 3" / "Patch 3.onp", PatchText(false));
  WriteText(root / "Bank 4" / "Added.onp", PatchText(true));
  const nlohmann::json after = FullScan();
  ASSERT_TRUE(after != before);
  std::unique_ptr<DocumentOndrel> passing = DocumentOndrel::Make();
  Call("the initial state", [&] { OpenEditor(*passing); });
  Call("refreshLibrary", [&] { Refresh(*kept); });
  passing.reset();
  EXPECT_TRUE(TicksUntilListed(*kept, page, after));
  EXPECT_EQ(calls.mostFiles, 0u) << "files visited on the UI thread, the most by: " << calls.mostCall;
}

// A host or GTK may set the process's locale while the library's thread
// scans: numbers with a decimal point are read the same under any locale.
TEST_F(PresetLibraryThreads, TheScanReadsItsNumbersWhateverLocaleTheProcessSwitchesTo)
{
  const nlohmann::json expected = FullScan();
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string oldLocale = old ? old : "C";
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "scripts/setup.sh generates de_DE.UTF-8";
  std::unique_ptr<DocumentOndrel> plug = DocumentOndrel::Make();
  OpenEditor(*plug);
  PageLibrary page;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  bool comma = true;
  while (page.patches != expected && std::chrono::steady_clock::now() < end)
  {
    comma = !comma;
    std::setlocale(LC_NUMERIC, comma ? "de_DE.UTF-8" : "C");
    page.Take(plug->messages);
    plug->OnIdle();
  }
  std::setlocale(LC_NUMERIC, oldLocale.c_str());
  EXPECT_EQ(page.patches, expected);
}

} // namespace
} // namespace odl::test
