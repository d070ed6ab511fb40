// The standalone program's editor window: the plug-in object sizes the
// program's own window through the editor's size rules, at an injected
// display scale and clock, against a window that takes every size it is
// given and reports it back, as the main window does. "window-state.json"
// lives in a settings folder of the test's own.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/MsgTag.h"
#include "core/Ondrel.h"
#include "core/UserFolders.h"
#include "editor/EditorWindowSize.h"
#include "fxedition/OndrelFx.h"
#include "standalone/AppPlugin.h"
#include "support/MidiTestSupport.h"
#include "support/RecordingWebViewBackend.h"
#include "support/ScopedTimerFactory.h"

namespace fs = std::filesystem;
using odl::Edition;
using odl::EditorWindowSize;
using odl::app::AppPlugin;

namespace
{
using Size = std::pair<int, int>;
const std::optional<Size> kNone;

class AppWindowSize : public testing::Test
{
protected:
  void SetUp() override { timers.emplace(odl::test::ScopedTimerFactory::Manual()); }
  void TearDown() override
  {
    if (plug)
      plug->CloseEditorWindow();
    plug.reset();
    timers.reset();
  }

  // A new program's plug-in object and its window (not open yet).
  void Make(Edition edition)
  {
    std::function<void(int, int)>* resize = nullptr;
    if (edition == Edition::Effect)
    {
      auto p = std::make_unique<AppPlugin<odl::OndrelFx>>(iplug::InstanceInfo{});
      resize = &p->resizeWindow;
      plug = std::move(p);
    }
    else
    {
      auto p = std::make_unique<AppPlugin<odl::Ondrel>>(iplug::InstanceInfo{}, edition);
      resize = &p->resizeWindow;
      plug = std::move(p);
    }
    *resize = [this](int w, int h)
    {
      resizes.push_back({w, h});
      Show(w, h);
    };
    plug->SetEditorClock([this] { return now; });
    plug->SetWebViewBackendFactory(odl::test::RecordingWebViewBackend::Factory());
  }

  // The main window opens at the editor's size, which GTK scales.
  void Open(float scale)
  {
    plug->SetDesktopScale(scale);
    plug->OpenWindow(reinterpret_cast<void*>(0x4400001));
    const EditorWindowSize::Size logical = plug->GetWindowSize().Logical();
    Show(EditorWindowSize::ToPhysical(logical.width, scale), EditorWindowSize::ToPhysical(logical.height, scale));
    resizes.clear();
  }

  // The content area now has this physical size (the user dragged it, or a
  // resize took effect).
  void Show(int w, int h)
  {
    plug->SetParentClientSize(w, h);
    plug->OnParentWindowResize(w, h);
  }

  void PageAsks(int w, int h)
  {
    const int32_t size[2] = {w, h};
    plug->OnMessage(odl::kMsgTagResizeEditor, -1, sizeof(size), size);
  }

  void ExpandTones()
  {
    const std::string state = R"({"expandedTones":true})";
    plug->OnMessage(odl::kMsgTagBankState, -1, static_cast<int>(state.size()), state.data());
  }

  static std::optional<Size> SavedSize()
  {
    std::ifstream in(odl::UserDataFolder() / "window-state.json");
    if (!in)
      return std::nullopt;
    const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    return Size{j.value("editorWidth", 0), j.value("editorHeight", 0)};
  }

  std::optional<odl::test::ScopedTimerFactory> timers; // manual, as in the program
  odl::test::ScopedUserFolders folders;
  std::unique_ptr<odl::Ondrel> plug;
  std::vector<Size> resizes;
  int64_t now = 1000;
};

struct PageRequestCase
{
  const char* name;
  Edition edition;
  float scale;
  bool expanded;
  Size request;
  std::optional<Size> resize; // the content's new physical size, if any
  bool polls;
};

class PageRequestTable : public AppWindowSize, public testing::WithParamInterface<PageRequestCase>
{
};

TEST_P(PageRequestTable, ResizesTheWindowDirectly)
{
  const PageRequestCase& c = GetParam();
  Make(c.edition);
  Open(c.scale);
  if (c.expanded)
    ExpandTones();
  PageAsks(c.request.first, c.request.second);
  if (c.resize)
  {
    ASSERT_EQ(resizes.size(), 1u);
    EXPECT_EQ(resizes.front(), *c.resize);
  }
  else
    EXPECT_TRUE(resizes.empty());
  EXPECT_EQ(plug->GetWindowSize().Polling(), c.polls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageRequestTable,
    testing::Values(
        PageRequestCase{"equalToCurrent", Edition::Instrument, 1.f, false, {1180, 760}, kNone, false},
        PageRequestCase{"equalToCurrentScaled", Edition::Instrument, 2.f, false, {1180, 760}, kNone, false},
        PageRequestCase{"at125", Edition::Instrument, 1.25f, false, {1200, 900}, Size{1500, 1125}, true},
        // Below the minimum: trunc(910 s + 0.5) x trunc(650 s + 0.5).
        PageRequestCase{"belowMinimumAt15", Edition::Instrument, 1.5f, false, {100, 100}, Size{1365, 975}, true},
        PageRequestCase{"expandedMinimum", Edition::Instrument, 1.f, true, {1000, 700}, Size{1000, 1000}, true},
        PageRequestCase{"largest", Edition::Instrument, 1.f, false, {500000, 500000}, Size{100000, 100000}, true},
        // The effect edition has one size and never polls.
        PageRequestCase{"effectIgnoresTheRequest", Edition::Effect, 1.f, false, {1500, 1500}, kNone, false},
        PageRequestCase{"effectAt2", Edition::Effect, 2.f, false, {1, 1}, kNone, false}),
    [](const testing::TestParamInfo<PageRequestCase>& i) { return std::string(i.param.name); });

TEST_F(AppWindowSize, OpensAtTheSavedSizeAndNeverCorrectsIt)
{
  fs::create_directories(odl::UserDataFolder());
  std::ofstream(odl::UserDataFolder() / "window-state.json") << R"({"editorWidth": 910, "editorHeight": 650})";
  Make(Edition::Instrument);
  EXPECT_EQ(plug->GetWindowSize().Logical(), (EditorWindowSize::Size{910, 650}));
  // At scale 1.5 the window shows the minimum size: the plug-in builds would
  // take that for a host's mistake and correct it; ours is the user's.
  Open(1.5f);
  EXPECT_TRUE(resizes.empty());
  EXPECT_EQ(plug->GetWindowSize().Logical(), (EditorWindowSize::Size{910, 650}));
}

TEST_F(AppWindowSize, ADraggedSizeIsSavedAfterItSettlesAndOpensTheNextStart)
{
  Make(Edition::Instrument);
  Open(1.25f);
  Show(1600, 1000); // 1280 x 800 logical
  plug->OnIdle();
  EXPECT_EQ(SavedSize(), std::nullopt); // not yet: it must stand 400 ms
  now += 400;
  plug->OnIdle();
  EXPECT_EQ(SavedSize(), (Size{1280, 800}));
  plug->CloseEditorWindow();
  plug.reset();
  Make(Edition::Instrument);
  EXPECT_EQ(plug->GetWindowSize().Logical(), (EditorWindowSize::Size{1280, 800}));
}

// A saved size the screen cannot show: the main window opens fitted to the
// screen and says so (openedFitted); showing that size rewrites nothing, so
// the file keeps the saved size for a screen that can show it, until the
// user chooses another size.
TEST_F(AppWindowSize, ASavedSizeTheScreenCannotShowStaysSavedUntilAnotherIsChosen)
{
  fs::create_directories(odl::UserDataFolder());
  std::ofstream(odl::UserDataFolder() / "window-state.json") << R"({"editorWidth": 32768, "editorHeight": 800})";
  Make(Edition::Instrument);
  plug->SetDesktopScale(1.f);
  plug->OpenWindow(reinterpret_cast<void*>(0x4400001));
  plug->GetWindowSize().StateFile().ShowingInstead({1920, 800});
  Show(1920, 800);
  now += 1000;
  plug->OnIdle();
  plug->CloseEditorWindow();
  EXPECT_EQ(SavedSize(), (Size{32768, 800}));
  plug->OpenWindow(reinterpret_cast<void*>(0x4400001));
  Show(1500, 800);
  now += 400;
  plug->OnIdle();
  EXPECT_EQ(SavedSize(), (Size{1500, 800}));
}

TEST_F(AppWindowSize, ClosingSavesAPendingSizeAtOnce)
{
  Make(Edition::Instrument);
  Open(2.f);
  PageAsks(1300, 900);
  ASSERT_EQ(resizes.size(), 1u);
  plug->CloseEditorWindow();
  EXPECT_EQ(SavedSize(), (Size{1300, 900}));
}

TEST_F(AppWindowSize, TheEffectEditionKeepsNoSize)
{
  Make(Edition::Effect);
  Open(1.f);
  Show(1400, 700);
  now += 1000;
  plug->OnIdle();
  plug->CloseEditorWindow();
  EXPECT_EQ(SavedSize(), std::nullopt);
}
} // namespace
