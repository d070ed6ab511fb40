// The editor size and its limits are written by a state restore, which a host
// may run on any thread, and read by the editor on the UI thread: they are
// handed over without a data race (this program also runs under
// ThreadSanitizer) and a reader only ever sees a value one of the writers set.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "OndrelTestSupport.h"
#include "core/MsgTag.h"
#include "editor/EditorWindowSize.h"
#include "support/RecordingWebViewBackend.h"

using odl::test::TestOndrel;

TEST(ThreadHandOff, EditorSizeAndLimitsFromAStateRestoreOnAnotherThread)
{
  auto plug = TestOndrel::Make();
  iplug::IByteChunk expanded, plain;
  const std::string on = R"({"expandedTones":true})";
  plug->OnMessage(odl::kMsgTagBankState, -1, static_cast<int>(on.size()), on.data());
  plug->SerializeState(expanded);
  plug->OnMessage(odl::kMsgTagBankState, -1, 0, nullptr);
  plug->SerializeState(plain);

  std::atomic<bool> done{false};
  std::thread state(
      [&]
      {
        for (int i = 0; i < 200; ++i)
          plug->UnserializeState(i % 2 ? expanded : plain, 0);
        done.store(true);
      });
  int reads = 0;
  while (!done.load() || reads < 1000)
  {
    const int minH = plug->GetMinHeight();
    EXPECT_TRUE(minH == 650 || minH == 1000) << minH;
    int w = 100, h = 100;
    plug->ConstrainEditorSize(w, h);
    EXPECT_EQ(w, 910);
    EXPECT_GE(h, 650);
    EXPECT_GT(plug->GetEditorWidth(), 0);
    ++reads;
  }
  state.join();
}

// With no run loop from the host the idle tick runs on our timer thread and
// polls and saves the editor size, while the host's UI thread opens, resizes
// and closes the editor: the size state is shared without a data race.
TEST(ThreadHandOff, EditorSizeBetweenTheIdleTickAndTheUiThread)
{
  const auto dir = std::filesystem::temp_directory_path() / ("odl-size-handoff-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto plug = TestOndrel::Make();
  plug->GetWindowSize().StateFile().SetPath(dir / "window-state.json");
  plug->SetWebViewBackendFactory(odl::test::RecordingWebViewBackend::Factory());
  std::atomic<bool> done{false};
  std::thread tick(
      [&]
      {
        while (!done.load())
          plug->OnTimer();
      });
  void* const parent = reinterpret_cast<void*>(0x2c00001);
  for (int i = 0; i < 50; ++i)
  {
    plug->OpenWindow(parent);
    plug->SetParentClientSize(1200 + i, 800);
    plug->OnParentWindowResize(1200 + i, 800);
    const int32_t size[2] = {1000 + i, 700};
    plug->OnMessage(odl::kMsgTagResizeEditor, -1, sizeof(size), size);
    plug->CloseEditorWindow();
  }
  done.store(true);
  tick.join();
  EXPECT_TRUE(std::filesystem::exists(dir / "window-state.json"));
  std::filesystem::remove_all(dir);
}
