// The library scanned on the instances' own threads while the UI thread
// goes on: instances ending while their scan runs or waits for another's,
// the one left getting the whole listing. ThreadSanitizer runs this. The
// library's files are large (sparse, about 1 MB each, read whole to find
// their key mode), so that no call into the plug-in on the UI thread may
// read them and stay within 50 ms of CPU.

#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "DocumentTestSupport.h"
#include "core/MsgTag.h"
#include "documents/FactoryPresets.h"
#include "documents/PresetLibrary.h"

namespace fs = std::filesystem;

namespace odl::test
{
namespace
{

constexpr int kFiles = 2000;
constexpr off_t kFileBytes = 1000000;
constexpr double kMaxCallCpuMs = 50.0;

// A patch document followed by a hole up to kFileBytes: every byte is read,
// none is on the disk.
void WriteSparsePatch(const fs::path& file, bool whole)
{
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << file;
  const std::string text = std::string(R"({"patch":{"params":{"patch.keyMode":)") + (whole ? "0" : "1") + "}}}";
  EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  EXPECT_EQ(::ftruncate(fd, kFileBytes), 0);
  ::close(fd);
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
      WriteSparsePatch(folder / ("Patch " + std::to_string(i) + ".onp"), i % 3 == 0);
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

  // Idle ticks until the last listing the instance sent is the full scan's.
  ::testing::AssertionResult TicksUntilListed(DocumentOndrel& plug, const nlohmann::json& expected)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    for (;;)
    {
      const std::vector<nlohmann::json> sent = plug.Json(kMsgTagPresetLibrary);
      if (!sent.empty() && sent.back()["patches"] == expected)
        return ::testing::AssertionSuccess();
      if (std::chrono::steady_clock::now() > end)
        return ::testing::AssertionFailure() << sent.size() << " listings sent, none the full scan's";
      Call("an idle tick", [&] { plug.OnIdle(); });
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  nlohmann::json FullScan() const
  {
    nlohmann::json listed = ScanPresetLibrary(root);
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
  Call("the end of an instance", [&] { waiting.reset(); });
  Call("the end of an instance", [&] { scanning.reset(); });
  EXPECT_TRUE(TicksUntilListed(*kept, before));

  // The instance left lists a change, while another comes and goes.
  WriteSparsePatch(root / "Bank 3" / "Patch 3.onp", false);
  WriteSparsePatch(root / "Bank 4" / "Added.onp", true);
  const nlohmann::json after = FullScan();
  ASSERT_TRUE(after != before);
  std::unique_ptr<DocumentOndrel> passing = DocumentOndrel::Make();
  Call("the initial state", [&] { OpenEditor(*passing); });
  Call("refreshLibrary", [&] { Refresh(*kept); });
  Call("the end of an instance", [&] { passing.reset(); });
  EXPECT_TRUE(TicksUntilListed(*kept, after));
  EXPECT_LE(calls.longestMs, kMaxCallCpuMs) << "the longest call: " << calls.longestCall;
}

} // namespace
} // namespace odl::test
