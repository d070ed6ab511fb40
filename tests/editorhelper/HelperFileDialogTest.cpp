// The file dialog of the plug-in builds, shown by the real editor helper in a
// virtual X server: a GTK chooser opens over the editor, its answer reaches
// the waiting plug-in side, and the wait ends as "cancelled" when the helper
// dies or the editor closes with the dialog open. The chooser is driven by
// the helper's test hook (ODL_HELPER_TEST_HOOKS=1). With
// ODL_DIALOG_SCREENSHOT=<file.png> the open chooser is captured.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <X11/Xlib.h>
#include <unistd.h>

#include "XvfbServer.h"
#include "core/FileDialogRequestJson.h"
#include "platform/EditorHelperBackend.h"
#include "platform/EditorHelperDialogs.h"

namespace
{

using namespace std::chrono_literals;

constexpr char kTitle[] = "Ondrel dialog test";

class CountingView : public iplug::IWebView
{
public:
  void OnMessageFromWebView(const char* json) override
  {
    mMessages.emplace_back(json);
    // Once: the handler may run for a long time and pump itself.
    auto once = std::move(mOnMessage);
    mOnMessage = nullptr;
    if (once)
      once();
  }
  void OnWebContentLoaded() override { ++mLoads; }
  std::function<void()> mOnMessage;
  std::vector<std::string> mMessages;
  int mLoads = 0;
};

class HelperFileDialogTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    sServer = new odl::test::XvfbServer();
    if (!sServer->Start())
      return;
    ::setenv("DISPLAY", sServer->Display().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("ODL_HELPER_TEST_HOOKS", "1", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1); // the chooser keeps its settings to itself
    sDisplay = XOpenDisplay(sServer->Display().c_str());
    // Windows come and go while the tests look at them (a closing chooser).
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  static void TearDownTestSuite()
  {
    if (sDisplay)
      XCloseDisplay(sDisplay);
    sDisplay = nullptr;
    delete sServer;
    sServer = nullptr;
    ::unsetenv("ODL_HELPER_TEST_HOOKS");
  }

  void SetUp() override
  {
    if (!sDisplay)
      GTEST_SKIP() << "Xvfb is not available";
    mDir = std::filesystem::temp_directory_path() / ("odl-dialog-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(mDir);
    std::ofstream(mDir / "index.html") << R"(<!doctype html><html><body style="background:#2a7fd4">
<script>window.webkit.messageHandlers.callback.postMessage({msg:"SAMFUI",msgTag:222,ctrlTag:-1,data:""});</script>
</body></html>)";
    mParent = XCreateSimpleWindow(sDisplay, DefaultRootWindow(sDisplay), 0, 0, 900, 700, 0, 0, 0x202020);
    XStoreName(sDisplay, mParent, "host");
    XMapWindow(sDisplay, mParent);
    XSync(sDisplay, False);
    mBackend = std::make_shared<iplug::EditorHelperBackend>(mView, ODL_EDITOR_HELPER_PATH);
    ASSERT_TRUE(mBackend->Open(reinterpret_cast<void*>(static_cast<uintptr_t>(mParent)), 0, 0, 900, 700, 1.f));
    mBackend->LoadFile((mDir / "index.html").string());
  }

  void TearDown() override
  {
    if (!sDisplay)
      return;
    if (mBackend)
      mBackend->Close();
    if (mWaiter.joinable())
      mWaiter.join();
    mBackend.reset();
    XDestroyWindow(sDisplay, mParent);
    XSync(sDisplay, False);
    std::error_code ec;
    std::filesystem::remove_all(mDir, ec);
  }

  // Runs the dialog on a thread of its own, as the host's UI thread would wait.
  void StartDialog(const odl::FileDialogRequest& request)
  {
    mWaiter = std::thread(
        [this, json = odl::EncodeFileDialogRequest(request)]
        {
          const auto start = std::chrono::steady_clock::now();
          mResult = mBackend->RunDialog(json, mChosen);
          mWaited = std::chrono::steady_clock::now() - start;
          mDone = true;
        });
  }

  // Fills in the path and presses "accept" until the chooser answers (it may
  // hold the answer back while its folder loads).
  void SelectAndAccept(const std::string& path)
  {
    const auto end = std::chrono::steady_clock::now() + 60s;
    mBackend->SendCommand(iplug::EditorHelperDialogs::kTestCommand, 0, "select " + path);
    while (!mDone && std::chrono::steady_clock::now() < end)
    {
      std::this_thread::sleep_for(300ms);
      if (!mDone)
        mBackend->SendCommand(iplug::EditorHelperDialogs::kTestCommand, 0, "accept");
    }
  }

  bool Finish(std::chrono::milliseconds limit = 60s)
  {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!mDone && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(10ms);
    if (!mDone && mBackend->HelperPid() > 0)
      ::kill(mBackend->HelperPid(), SIGKILL); // never leave the thread waiting
    mWaiter.join();
    return mDone;
  }

  // A top-level window titled like the chooser is mapped.
  static bool ChooserShown(std::chrono::milliseconds limit = 60s)
  {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end)
    {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned int n = 0;
      bool found = false;
      if (XQueryTree(sDisplay, DefaultRootWindow(sDisplay), &root, &parent, &children, &n))
      {
        for (unsigned int i = 0; i < n && !found; ++i)
        {
          char* name = nullptr;
          XWindowAttributes a{};
          if (XFetchName(sDisplay, children[i], &name) && name)
          {
            found = std::string(name) == kTitle && XGetWindowAttributes(sDisplay, children[i], &a) &&
                    a.map_state == IsViewable;
            XFree(name);
          }
        }
        if (children)
          XFree(children);
      }
      if (found)
        return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  odl::FileDialogRequest SaveRequest()
  {
    // Proposed "Größe 音色" becomes "Größe 音色.onp".
    auto r = odl::MakeFileDialogRequest(odl::kDialogPatch, true, mDir,
                                        "Gr\xC3\xB6\xC3\x9F"
                                        "e \xE9\x9F\xB3\xE8\x89\xB2");
    r.title = kTitle;
    return r;
  }

  static odl::test::XvfbServer* sServer;
  static Display* sDisplay;
  std::filesystem::path mDir;
  Window mParent = 0;
  CountingView mView;
  std::shared_ptr<iplug::EditorHelperBackend> mBackend;
  std::thread mWaiter;
  std::atomic<bool> mDone{false};
  bool mResult = false;
  std::string mChosen = "unchanged";
  std::chrono::steady_clock::duration mWaited{};
};

odl::test::XvfbServer* HelperFileDialogTest::sServer = nullptr;
Display* HelperFileDialogTest::sDisplay = nullptr;

TEST_F(HelperFileDialogTest, SaveChooserAnswersTheTypedNameWithItsExtension)
{
  StartDialog(SaveRequest());
  ASSERT_TRUE(ChooserShown());
  if (const char* shot = std::getenv("ODL_DIALOG_SCREENSHOT"))
  {
    std::this_thread::sleep_for(1500ms); // let the chooser draw its folder
    const std::string cmd = "import -display " + sServer->Display() + " -window root '" + shot + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  // Typed without an extension: the kind's extension is added.
  const std::string typed = (mDir / "Kl\xC3\xA4nge").string();
  SelectAndAccept(typed);
  ASSERT_TRUE(Finish());
  EXPECT_TRUE(mResult);
  EXPECT_EQ(mChosen, typed + ".onp");

  // What the helper said meanwhile was kept for the next pump, not lost.
  const auto end = std::chrono::steady_clock::now() + 60s;
  while ((mView.mLoads == 0 || mView.mMessages.empty()) && std::chrono::steady_clock::now() < end)
  {
    mBackend->Pump();
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(mView.mLoads, 1);
  EXPECT_FALSE(mView.mMessages.empty());
  EXPECT_TRUE(mBackend->IsHelperAlive());
}

// As the preset actions do it: the dialog runs inside the page message that
// Pump delivers, on the thread that pumps.
TEST_F(HelperFileDialogTest, DialogRunFromAPageMessageAnswers)
{
  const auto request = odl::EncodeFileDialogRequest(SaveRequest());
  mView.mOnMessage = [this, request]
  {
    mResult = mBackend->RunDialog(request, mChosen);
    mDone = true;
  };
  std::atomic<bool> stop{false};
  mWaiter = std::thread(
      [this, &stop]
      {
        while (!stop && !mDone)
        {
          mBackend->Pump();
          std::this_thread::sleep_for(5ms);
        }
      });
  const bool shown = ChooserShown();
  if (shown)
    SelectAndAccept((mDir / "a.onp").string());
  else
    stop = true;
  const bool finished = Finish();
  ASSERT_TRUE(shown);
  ASSERT_TRUE(finished);
  EXPECT_TRUE(mResult);
  EXPECT_EQ(mChosen, (mDir / "a.onp").string());
}

TEST_F(HelperFileDialogTest, CancelledChooserLeavesTheOutputAlone)
{
  StartDialog(SaveRequest());
  ASSERT_TRUE(ChooserShown());
  ASSERT_TRUE(mBackend->SendCommand(iplug::EditorHelperDialogs::kTestCommand, 0, "cancel"));
  ASSERT_TRUE(Finish());
  EXPECT_FALSE(mResult);
  EXPECT_EQ(mChosen, "unchanged");
  EXPECT_TRUE(mBackend->IsHelperAlive());
}

TEST_F(HelperFileDialogTest, HelperDeathWithTheChooserOpenAnswersCancelled)
{
  StartDialog(SaveRequest());
  ASSERT_TRUE(ChooserShown());
  ::kill(mBackend->HelperPid(), SIGKILL);
  // The wait has no time-out of its own: it ends because the helper died.
  ASSERT_TRUE(Finish(60s));
  EXPECT_FALSE(mResult);
  EXPECT_EQ(mChosen, "unchanged");
  EXPECT_FALSE(mBackend->IsHelperAlive());
}

TEST_F(HelperFileDialogTest, EditorClosedWithTheChooserOpenAnswersCancelled)
{
  StartDialog(SaveRequest());
  ASSERT_TRUE(ChooserShown());
  mBackend->Close();
  ASSERT_TRUE(Finish(60s));
  EXPECT_FALSE(mResult);
  EXPECT_EQ(mChosen, "unchanged");
  EXPECT_FALSE(mBackend->IsHelperAlive());
}

TEST_F(HelperFileDialogTest, MalformedRequestIsAnsweredCancelledAtOnce)
{
  mWaiter = std::thread(
      [this]
      {
        mResult = mBackend->RunDialog("{\"save\":\"yes\"}", mChosen);
        mDone = true;
      });
  ASSERT_TRUE(Finish(60s));
  EXPECT_FALSE(mResult);
  EXPECT_TRUE(mBackend->IsHelperAlive());
}

} // namespace
