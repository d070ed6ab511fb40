// The web view is opened and closed on the host's UI thread while the idle
// tick's thread pumps the helper's messages and sends scripts: no call may
// race with the close or touch a backend that is gone (this program also runs
// under ThreadSanitizer). A stand-in helper posts page messages without end.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "platform/EditorHelperBackend.h"

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class CountingView : public iplug::IWebView
{
public:
  void OnMessageFromWebView(const char* json) override
  {
    (void)json;
    mMessages.fetch_add(1);
  }
  std::atomic<int> mMessages{0};
};

TEST(WebViewThreads, PumpsAndScriptsFromAnotherThreadSurviveCloseAndReopen)
{
  const fs::path dir = fs::temp_directory_path() / ("odl-webview-threads-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path helper = dir / "fake-helper";
  std::ofstream(helper)
      << "#!/bin/sh\ncat >/dev/null &\nwhile :; do echo '{\"msg\":\"SAMFUI\",\"msgTag\":222}' || exit 0; "
         "sleep 0.002; done\n";
  fs::permissions(helper, fs::perms::owner_all);

  CountingView view;
  view.SetWebViewBackendFactory([&](iplug::IWebView& v)
                                { return std::make_unique<iplug::EditorHelperBackend>(v, helper.string()); });
  for (int round = 0; round < 2; ++round)
  {
    const int before = view.mMessages.load();
    ASSERT_NE(view.OpenWebView(reinterpret_cast<void*>(1), 0, 0, 100, 100), nullptr);
    std::atomic<bool> stop{false};
    std::thread tick(
        [&]
        {
          while (!stop.load())
          {
            view.PumpWebView();
            view.EvaluateJavaScript("SCVFD(0, -60.000000)");
            std::this_thread::sleep_for(1ms);
          }
        });
    for (int i = 0; i < 500 && view.mMessages.load() == before; ++i)
      std::this_thread::sleep_for(2ms);
    view.CloseWebView();
    std::this_thread::sleep_for(20ms);
    stop.store(true);
    tick.join();
    EXPECT_GT(view.mMessages.load(), before);
    EXPECT_FALSE(view.IsWebViewOpen());
  }
  fs::remove_all(dir);
}

} // namespace
