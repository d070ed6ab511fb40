// The editor operations of the AAX builds against a fake platform: physical
// sizes throughout, web-view bounds over the parent's scale, and the saved
// size debounced like the VST3 builds'.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include <unistd.h>

#include "aax/AaxEditorWindow.h"
#include "core/Logger.h"
#include "support/CaseName.h"
#include "support/PrivateLogFolder.h"

namespace odl::aax::test
{
namespace
{

using Size = AaxEditorWindow::Size;

// Host that records instead of resizing. Only EditorResize is kept in `resizes`, so tests can tell
// a size the window merely records (SetCurrentSize) from one it asks the host for.
struct FakeHost : EditorWindowHost
{
  int CurrentWidth() const override { return current.width; }
  int CurrentHeight() const override { return current.height; }
  void SetCurrentSize(int w, int h) override { current = {w, h}; }
  void EditorResize(int w, int h) override
  {
    resizes.push_back({w, h});
    current = {w, h};
  }
  void SetWebViewBounds(int w, int h) override { bounds = {w, h}; }
  // Always succeeds and reports `client`, so a test must set `client` before the window reads the
  // parent's size.
  bool ParentClientSize(int& w, int& h) const override
  {
    w = client.width;
    h = client.height;
    return true;
  }
  float ParentScale() const override { return scale; }
  int64_t NowMs() const override { return now; }

  // Starts at the instrument's 1180x760, and `now` starts at 5000 ms, so debounce deadlines are
  // measured from there.
  Size current{1180, 760};
  Size client;
  Size bounds;
  std::vector<Size> resizes;
  float scale = 1.f;
  int64_t now = 5000;
};

// An opaque parent handle; nothing reads through it, and the test only compares it.
void* const kParent = reinterpret_cast<void*>(0x3200007);

class AaxEditorWindowTest : public ::testing::Test
{
protected:
  void SetUp() override { mFolder.emplace("odl-aaxwin-"); }
  void TearDown() override { mFolder.reset(); }

  // The state path is set before OpenWindow, so any saving the window does writes into this test's
  // private folder. The lambda hands the parent straight back.
  AaxEditorWindow& Open(Edition edition)
  {
    mWindow = std::make_unique<AaxEditorWindow>(mHost, edition);
    mWindow->StateFile().SetPath(StatePath());
    mWindow->OpenWindow(kParent, [](void* parent) { return parent; });
    return *mWindow;
  }
  // Sets `client` first, because the window may ask ParentClientSize while it handles the resize.
  void HostResize(int w, int h)
  {
    mHost.client = {w, h};
    mWindow->OnParentWindowResize(w, h);
  }
  std::filesystem::path StatePath() const { return mFolder->Dir() / "window-state.json"; }
  std::string ReadState()
  {
    std::ifstream in(StatePath(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::optional<odl::test::PrivateLogFolder> mFolder;
  FakeHost mHost;
  std::unique_ptr<AaxEditorWindow> mWindow;
};

// Reports come at 5000 and 5150 ms. At 5549 ms, 399 ms after the last, nothing is written yet; at
// 5550 ms the last size is written once. It is saved as 1950x1230 unscaled, although the scale is
// 1.5. A later Idle writes nothing more.
TEST_F(AaxEditorWindowTest, AClientSizeReportedTwiceWithin400MsIsWrittenOnceInPhysicalPixels)
{
  mHost.scale = 1.5f;
  auto& window = Open(Edition::Instrument);
  HostResize(1800, 1200);
  mHost.now += 150;
  HostResize(1950, 1230);
  mHost.now += 399;
  window.Idle();
  EXPECT_FALSE(std::filesystem::exists(StatePath()));
  mHost.now += 1;
  window.Idle();
  EXPECT_EQ(ReadState(), "{\n  \"editorHeight\": 1230,\n  \"editorWidth\": 1950\n}\n");
  std::filesystem::remove(StatePath());
  mHost.now += 2000;
  window.Idle();
  EXPECT_FALSE(std::filesystem::exists(StatePath()));
}

// With a scale of 1.5, the web view gets 1770/1.5 by 1140/1.5, which is 1180x760, while the host's
// current size stays physical.
TEST_F(AaxEditorWindowTest, TheWebViewGetsThePhysicalSizeOverTheParentsScale)
{
  mHost.scale = 1.5f;
  Open(Edition::Instrument);
  HostResize(1770, 1140);
  EXPECT_EQ(mHost.bounds, (Size{1180, 760}));
  EXPECT_EQ(mHost.current, (Size{1770, 1140}));
}

TEST_F(AaxEditorWindowTest, APageResizeAsksForTheLimitsWhateverTheScaleAndPolls)
{
  mHost.scale = 1.5f;
  auto& window = Open(Edition::Instrument);
  window.ResizeFromPage(800, 600, false);
  ASSERT_EQ(mHost.resizes.size(), 1u);
  EXPECT_EQ(mHost.resizes[0], (Size{910, 650}));
  EXPECT_TRUE(window.Polling());
  // The host takes it without a resize call; closing 100 ms later writes at once.
  mHost.client = {910, 650};
  mHost.now += 100;
  window.CloseEditorWindow([] {});
  EXPECT_EQ(ReadState(), "{\n  \"editorHeight\": 650,\n  \"editorWidth\": 910\n}\n");
  EXPECT_EQ(window.Parent(), nullptr);
  EXPECT_FALSE(window.Polling());
}

// The effect edition stays at 900x200. A request while the host is already there sends no resize;
// after the host drifts to 1000x300, the same request resizes back to 900x200.
TEST_F(AaxEditorWindowTest, TheEffectEditionKeepsItsSizeAndSavesNothing)
{
  auto& window = Open(Edition::Effect);
  mHost.current = {900, 200};
  window.ResizeFromPage(1200, 900, false);
  EXPECT_TRUE(mHost.resizes.empty());
  mHost.current = {1000, 300};
  window.ResizeFromPage(1200, 900, false);
  ASSERT_EQ(mHost.resizes.size(), 1u);
  EXPECT_EQ(mHost.resizes[0], (Size{900, 200}));
  EXPECT_FALSE(window.Polling());
  HostResize(900, 200);
  mHost.now += 5000;
  window.Idle();
  window.CloseEditorWindow([] {});
  EXPECT_FALSE(std::filesystem::exists(StatePath()));
}

// No OpenWindow call: loading the saved state alone seeds the host's current size and the file's
// saved size.
TEST_F(AaxEditorWindowTest, ASavedSizeSeedsTheCurrentSize)
{
  std::ofstream(StatePath()) << R"({"editorWidth": 1950, "editorHeight": 1230})";
  AaxEditorWindow window(mHost, Edition::Instrument);
  window.StateFile().SetPath(StatePath());
  window.LoadWindowState();
  EXPECT_EQ(mHost.current, (Size{1950, 1230}));
  EXPECT_EQ(window.StateFile().Saved(), (Size{1950, 1230}));
}

// One limits case: edition, expanded flag, the requested size and the size the limits should
// yield.
struct LimitsCase
{
  Edition edition;
  bool expanded;
  int width, height;
  int wantWidth, wantHeight;
};

class AaxEditorWindowLimits : public AaxEditorWindowTest, public ::testing::WithParamInterface<LimitsCase>
{
};

TEST_P(AaxEditorWindowLimits, KeepTheSizeWithinTheEditionsLimitsWhateverTheScale)
{
  const LimitsCase& c = GetParam();
  mHost.scale = 1.5f;
  auto& window = Open(c.edition);
  int w = c.width, h = c.height;
  // ConstrainEditorSize reports true only when it left the size unchanged, as the check below
  // compares.
  const bool unchanged = window.ConstrainEditorSize(w, h, c.expanded);
  EXPECT_EQ(w, c.wantWidth);
  EXPECT_EQ(h, c.wantHeight);
  EXPECT_EQ(unchanged, c.width == c.wantWidth && c.height == c.wantHeight);
  // A page's request asks the host for the same size.
  mHost.current = {1, 1};
  window.ResizeFromPage(c.width, c.height, c.expanded);
  ASSERT_EQ(mHost.resizes.size(), 1u);
  EXPECT_EQ(mHost.resizes[0], (Size{c.wantWidth, c.wantHeight}));
}

// Instrument: at least 910x650 collapsed, a minimum height of 1000 when expanded, and at most
// 100000 each way. Effect: 900x200 whatever is asked.
INSTANTIATE_TEST_SUITE_P(Sizes, AaxEditorWindowLimits,
                         ::testing::Values(LimitsCase{Edition::Instrument, false, 800, 600, 910, 650},
                                           LimitsCase{Edition::Instrument, true, 800, 600, 910, 1000},
                                           LimitsCase{Edition::Instrument, false, 1770, 1140, 1770, 1140},
                                           LimitsCase{Edition::Instrument, false, 200000, 300000, 100000, 100000},
                                           LimitsCase{Edition::Effect, false, 1200, 900, 900, 200},
                                           LimitsCase{Edition::Effect, true, 1125, 250, 900, 200},
                                           LimitsCase{Edition::Effect, false, 900, 200, 900, 200}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName(c.edition == Edition::Instrument ? "Instrument" : "Effect",
                                                      c.expanded ? "Expanded" : "Collapsed", "Size", c.width, c.height);
                         });

} // namespace
} // namespace odl::aax::test
