// The editor window's size rules against a fake platform: an injected clock
// and display scale, the host's reported parent size, and a settings folder
// of the test's own for "window-state.json".

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include <unistd.h>

#include "core/Logger.h"
#include "support/FileNodes.h"
#include "support/PrivateLogFolder.h"
#include "editor/EditorWindowSize.h"
#include "tests/support/CaseName.h"

namespace odl
{
namespace
{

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
  // Reports client as it stands, which is zero by zero until HostResize first sets it; the call
  // never fails, so there is no case here of a host without a parent size.
  bool ParentClientSize(int& w, int& h) const override
  {
    w = client.width;
    h = client.height;
    return true;
  }
  float ParentScale() const override { return scale; }
  int64_t NowMs() const override { return now; }

  // The starting size matches the default logical size 1180 x 760 that LoadWindowState expects
  // when no file exists, so a fresh instance needs no resize to agree with the host.
  EditorWindowSize::Size current{1180, 760};
  EditorWindowSize::Size client;
  EditorWindowSize::Size bounds;
  std::vector<EditorWindowSize::Size> resizes;
  float scale = 1.f;
  // A fixed, nonzero start that tests only ever advance by exact amounts, which makes the 400 ms,
  // 1000 ms and retry windows land on known ticks.
  int64_t now = 10000;
};

// A fixed pointer handed to BeginOpen as the parent window; the test code never dereferences it.
void* const kParent = reinterpret_cast<void*>(0x4a00001);

class EditorWindowSizeTest : public ::testing::Test
{
protected:
  // Each test gets its own folder, made before the test and removed after it, so state files and
  // log lines never carry over between cases.
  void SetUp() override { mFolder.emplace("odl-winsize-"); }
  void TearDown() override { mFolder.reset(); }

  // Replaces any earlier instance and points its state file into the test folder before any load
  // or save, so nothing touches the user's real settings; HostResize uses mSize, so Make must come
  // first.
  EditorWindowSize& Make(EditorWindowSize::Rules rules = EditorWindowSize::InstrumentRules())
  {
    mSize = std::make_unique<EditorWindowSize>(mHost, rules);
    mSize->StateFile().SetPath(StatePath());
    return *mSize;
  }
  std::filesystem::path StatePath() const { return mFolder->Dir() / "window-state.json"; }
  void WriteState(const std::string& text) { std::ofstream(StatePath(), std::ios::binary) << text; }
  std::string ReadState()
  {
    std::ifstream in(StatePath(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The host gives the parent window this size and reports it.
  void HostResize(int w, int h)
  {
    // The client size is set before the notice so that a later poll through ParentClientSize reads
    // the same size the resize reported.
    mHost.client = {w, h};
    mSize->OnParentWindowResize(w, h);
  }

  std::optional<odl::test::PrivateLogFolder> mFolder;
  FakeHost mHost;
  std::unique_ptr<EditorWindowSize> mSize;
};

using Size = EditorWindowSize::Size;

// One round trip through the display scale: to physical rounds, back to logical truncates, so some
// sizes lose a pixel.
struct ConversionCase
{
  int logical;
  float scale;
  int physical;
  // Example: 333 at 1.25 gives 416.25, rounded to 416; 416 / 1.25 is 332.8, truncated to 332.
  int back; // trunc(physical / scale)
};

class SizeConversion : public ::testing::TestWithParam<ConversionCase>
{
};

TEST_P(SizeConversion, RoundsToPhysicalAndTruncatesBack)
{
  const auto& c = GetParam();
  EXPECT_EQ(EditorWindowSize::ToPhysical(c.logical, c.scale), c.physical);
  EXPECT_EQ(EditorWindowSize::ToLogical(c.physical, c.scale), c.back);
}

// 1001 at 1.75 gives 1751.75, rounded to 1752, and 1752 / 1.75 is about 1001.14, truncated back to
// 1001, so this one survives the trip.
INSTANTIATE_TEST_SUITE_P(Cases, SizeConversion,
                         ::testing::Values(ConversionCase{1180, 1.f, 1180, 1180},
                                           ConversionCase{1180, 1.5f, 1770, 1180}, ConversionCase{760, 1.25f, 950, 760},
                                           ConversionCase{910, 1.5f, 1365, 910}, ConversionCase{650, 1.5f, 975, 650},
                                           ConversionCase{1001, 1.75f, 1752, 1001},
                                           ConversionCase{333, 1.25f, 416, 332}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Logical", c.logical, "Scale", c.scale);
                         });

struct PageResizeCase
{
  int w, h;
  // Chooses which minimum height applies: the cases show 650 collapsed and 1000 expanded.
  bool expanded;
  int wantW, wantH;
};

class PageResizeLimits : public EditorWindowSizeTest, public ::testing::WithParamInterface<PageResizeCase>
{
};

TEST_P(PageResizeLimits, ClampsToTheEditorsLimits)
{
  const auto& c = GetParam();
  auto& size = Make();
  size.ResizeFromPage(c.w, c.h, c.expanded);
  EXPECT_EQ(size.Logical(), (Size{c.wantW, c.wantH}));
  EXPECT_TRUE(size.SizeChosen());
  // Without BeginOpen there is no parent, and the cases show no scaling, so the host's size equals
  // the clamped logical size.
  EXPECT_EQ(mHost.current, (Size{c.wantW, c.wantH})); // no parent: logical is what the host gets
}

// The minimum is 910 x 650, or 910 x 1000 expanded; 200000 clamps to the largest width 100000, and
// a negative height rises to the minimum 650.
INSTANTIATE_TEST_SUITE_P(Cases, PageResizeLimits,
                         ::testing::Values(PageResizeCase{800, 600, false, 910, 650},
                                           PageResizeCase{800, 600, true, 910, 1000},
                                           PageResizeCase{1300, 900, false, 1300, 900},
                                           PageResizeCase{1300, 900, true, 1300, 1000},
                                           PageResizeCase{200000, -5, false, 100000, 650}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Size", c.w, c.h, c.expanded ? "Expanded" : "Collapsed");
                         });

TEST_F(EditorWindowSizeTest, APageResizeToTheCurrentSizeStartsNoPoll)
{
  auto& size = Make();
  mHost.scale = 1.5f;
  size.BeginOpen(kParent);
  mHost.current = {1800, 1200};
  // At scale 1.5, 1200 x 800 becomes 1800 x 1200, which the host already has, so neither a resize
  // nor a poll starts; 1000 x 800 then needs 1500 x 1200 and starts both.
  size.ResizeFromPage(1200, 800, false); // 1800 x 1200 physical
  EXPECT_EQ(size.Logical(), (Size{1200, 800}));
  EXPECT_TRUE(mHost.resizes.empty());
  EXPECT_FALSE(size.Polling());
  size.ResizeFromPage(1000, 800, false);
  ASSERT_EQ(mHost.resizes.size(), 1u);
  EXPECT_EQ(mHost.resizes[0], (Size{1500, 1200}));
  EXPECT_TRUE(size.Polling());
}

struct FirstAttachCase
{
  float scale;
  Size attached;
  // The one resize expected on the first attach, or none when nullopt.
  std::optional<Size> corrected;
};

class FirstAttach : public EditorWindowSizeTest, public ::testing::WithParamInterface<FirstAttachCase>
{
};

TEST_P(FirstAttach, CorrectsAHostThatAttachedAtASizeForAnotherScaleOnce)
{
  const auto& c = GetParam();
  auto& size = Make();
  mHost.scale = c.scale;
  size.BeginOpen(kParent);
  // At 1.5 the host attaching at 1180 x 760, the logical size, is corrected to 1770 x 1140; 1365 x
  // 975 is exactly 910 x 650 at that scale and is still corrected, while 1800 x 1200 is left as it
  // is.
  HostResize(c.attached.width, c.attached.height);
  if (c.corrected)
  {
    ASSERT_EQ(mHost.resizes.size(), 1u);
    EXPECT_EQ(mHost.resizes[0], *c.corrected);
  }
  else
    EXPECT_TRUE(mHost.resizes.empty());
  // Never again for this instance, even after closing and reopening.
  size.BeginClose();
  size.EndClose();
  mHost.resizes.clear();
  size.BeginOpen(kParent);
  // On the second opening the same stale size must not bring the correction back; any resize is
  // allowed except 1770 x 1140.
  HostResize(1180, 760);
  for (const auto& r : mHost.resizes)
    EXPECT_NE(r, (Size{1770, 1140}));
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstAttach,
                         ::testing::Values(FirstAttachCase{1.5f, {1180, 760}, Size{1770, 1140}},
                                           FirstAttachCase{1.5f, {1365, 975}, Size{1770, 1140}},
                                           FirstAttachCase{1.5f, {1300, 900}, Size{1770, 1140}}, // below the minimum
                                           FirstAttachCase{1.5f, {1800, 1200}, std::nullopt},
                                           FirstAttachCase{1.f, {1180, 760}, std::nullopt},
                                           FirstAttachCase{1.f, {920, 660}, std::nullopt}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Scale", c.scale, "Size", c.attached.width, c.attached.height);
                         });

TEST_F(EditorWindowSizeTest, AReopenAtAStaleSizeIsCorrectedAndRepeatedAfterTheLoad)
{
  auto& size = Make();
  mHost.scale = 1.25f;
  // First opening: the host attaches at the right size, the user picks 1000 x 800.
  size.BeginOpen(kParent);
  // At 1.25, 1475 x 950 is 1180 x 760 scaled, so the first attach needs no correction; the user's
  // 1000 x 800 later becomes 1250 x 1000 physical.
  HostResize(1475, 950);
  size.ResizeFromPage(1000, 800, false);
  HostResize(1250, 1000);
  size.BeginClose();
  size.EndClose();
  EXPECT_EQ(mHost.current, (Size{1000, 800}));
  // Second opening: the host restores the default size.
  mHost.resizes.clear();
  size.BeginOpen(kParent);
  // The host restores 1180 x 760 physical, which is stale, so the chosen 1250 x 1000 is asked for
  // again and also handed out once as a deferred resize to repeat after the page has loaded.
  HostResize(1180, 760);
  ASSERT_EQ(mHost.resizes.size(), 1u);
  EXPECT_EQ(mHost.resizes[0], (Size{1250, 1000}));
  Size deferred;
  ASSERT_TRUE(size.TakeDeferredResize(deferred));
  EXPECT_EQ(deferred, (Size{1250, 1000}));
  EXPECT_FALSE(size.TakeDeferredResize(deferred));
  // Later resizes follow the host.
  HostResize(1500, 1000);
  // 1500 x 1000 at 1.25 is 1200 x 800 logical, and the web view bounds follow it.
  EXPECT_EQ(size.Logical(), (Size{1200, 800}));
  EXPECT_EQ(mHost.bounds, (Size{1200, 800}));
}

TEST_F(EditorWindowSizeTest, AHostRestoringTheOldDefaultAtScale1IsCorrected)
{
  auto& size = Make();
  // At scale 1, 1770 x 1140 is the default size for scale 1.5; it is reported before attaching and
  // then again after, and it is corrected to 1180 x 760 in the end.
  size.OnParentWindowResize(1770, 1140); // before attaching
  size.BeginOpen(kParent);
  HostResize(1770, 1140);
  ASSERT_EQ(mHost.resizes.size(), 1u);
  EXPECT_EQ(mHost.resizes[0], (Size{1180, 760}));
}

TEST_F(EditorWindowSizeTest, ASizeRecordedTwiceWithin400MsIsWrittenOnce)
{
  auto& size = Make();
  size.BeginOpen(kParent);
  HostResize(1300, 800);
  mHost.now += 200;
  HostResize(1400, 820);
  // The wait counts from the last change at 1400 x 820, not from the first: 300 ms later nothing
  // is written, and at 401 ms it is.
  mHost.now += 300; // 300 ms after the last change: not yet
  size.Idle();
  EXPECT_FALSE(std::filesystem::exists(StatePath()));
  mHost.now += 101;
  size.Idle();
  // Keys appear sorted, with two-space indentation and a final newline; the check compares the
  // exact text.
  EXPECT_EQ(ReadState(), "{\n  \"editorHeight\": 820,\n  \"editorWidth\": 1400\n}\n");
  std::filesystem::remove(StatePath());
  mHost.now += 1000;
  // Once written nothing is pending, so even with the file gone a later tick does not write it
  // again.
  size.Idle(); // nothing pending: nothing written again
  EXPECT_FALSE(std::filesystem::exists(StatePath()));
}

TEST_F(EditorWindowSizeTest, ClosingSoonAfterAResizeWritesAtOnce)
{
  auto& size = Make();
  size.BeginOpen(kParent);
  HostResize(1300, 800);
  mHost.now += 100;
  // Only 100 ms after the change, well inside the 400 ms wait, closing writes the size at once.
  size.BeginClose();
  size.EndClose();
  EXPECT_EQ(ReadState(), "{\n  \"editorHeight\": 800,\n  \"editorWidth\": 1300\n}\n");
}

TEST_F(EditorWindowSizeTest, APageResizeIsPolledFor1000MsAndSaved)
{
  auto& size = Make();
  size.BeginOpen(kParent);
  HostResize(1180, 760);
  size.ResizeFromPage(1500, 900, false);
  // The host takes the size late, without telling us through a resize.
  mHost.client = {1500, 900};
  mHost.now += 500;
  // The first tick at 500 ms and the second at 901 ms; by the second the size the host took
  // quietly has been read from its client size and saved.
  size.Idle();
  mHost.now += 401;
  size.Idle();
  EXPECT_EQ(ReadState(), "{\n  \"editorHeight\": 900,\n  \"editorWidth\": 1500\n}\n");
  // At 1101 ms the 1000 ms poll is over and it stops.
  mHost.now += 200; // past the poll's end
  size.Idle();
  EXPECT_FALSE(size.Polling());
}

TEST_F(EditorWindowSizeTest, AFailedWriteIsRetriedAfter1000Ms)
{
  auto& size = Make();
  // A folder where the file should be: every write fails until it goes.
  std::filesystem::create_directories(StatePath() / "in-the-way");
  size.BeginOpen(kParent);
  HostResize(1300, 800);
  mHost.now += 400;
  size.Idle();
  EXPECT_TRUE(size.StateFile().HasPending());
  std::filesystem::remove_all(StatePath());
  // 999 ms after the failed try is still too early; the retry comes exactly 1000 ms after it.
  mHost.now += 999;
  size.Idle();
  EXPECT_FALSE(std::filesystem::exists(StatePath()));
  mHost.now += 1;
  size.Idle();
  EXPECT_EQ(ReadState(), "{\n  \"editorHeight\": 800,\n  \"editorWidth\": 1300\n}\n");
  EXPECT_FALSE(size.StateFile().HasPending());
}

// A save that keeps failing (the file linked to the null device, a FIFO in
// its place) is retried every second while the editor is open, and logged
// once until the outcome changes: another failure, or a success, logs again.
class WindowStateSaveFailure : public EditorWindowSizeTest, public ::testing::WithParamInterface<test::NodeCase>
{
protected:
  int FailuresLogged()
  {
    std::ifstream in(mFolder->Dir() / "tmp" / "ondrel.log", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int n = 0;
    // Searching again from one past each match counts every occurrence of the prefix once.
    for (size_t at = log.find("WindowState: save failed ("); at != std::string::npos;
         at = log.find("WindowState: save failed (", at + 1))
      ++n;
    return n;
  }
  // Idle ticks 20 ms apart.
  void RunFor(int64_t ms)
  {
    // 90 000 ms is 4500 ticks, enough for many one-second retries, which must still produce only
    // one log line.
    for (int64_t t = 0; t < ms; t += 20)
    {
      mHost.now += 20;
      mSize->Idle();
    }
  }
  // The path, and the node behind it where it is the test's own.
  void RemoveNode(const std::filesystem::path& node)
  {
    // remove_all on the path removes a link itself, not what it points to; the node is removed
    // only when it lives in the test folder, so a system node such as the null device is left
    // alone.
    std::filesystem::remove_all(StatePath());
    if (node.parent_path() == mFolder->Dir())
      std::filesystem::remove_all(node);
  }
};

TEST_P(WindowStateSaveFailure, IsLoggedOnceUntilTheOutcomeChanges)
{
  std::string why;
  std::optional<std::filesystem::path> node = test::MakeNode(GetParam(), StatePath(), why);
  // Some kinds of node cannot be made on every system; such a case is skipped rather than failed.
  if (!node)
    GTEST_SKIP() << why;
  auto& size = Make();
  size.BeginOpen(kParent);
  HostResize(1300, 800);
  RunFor(90000);
  EXPECT_EQ(FailuresLogged(), 1);
  EXPECT_TRUE(size.StateFile().HasPending()) << "no longer retried";

  // Another failure: a file nobody may write.
  RemoveNode(*node);
  std::ofstream(StatePath()) << "{}";
  // A read-only regular file fails for a different reason than the node did, so it counts as a
  // changed outcome and is logged a second time.
  std::filesystem::permissions(StatePath(), std::filesystem::perms::owner_read);
  RunFor(10000);
  EXPECT_EQ(FailuresLogged(), 2);

  // A success, then the first failure again.
  std::filesystem::remove(StatePath());
  // With the path free, the next retry within a second succeeds, which resets the outcome, so the
  // same node failing again afterwards logs a third time.
  RunFor(1000);
  EXPECT_EQ(ReadState(), "{\n  \"editorHeight\": 800,\n  \"editorWidth\": 1300\n}\n");
  std::filesystem::remove(StatePath());
  node = test::MakeNode(GetParam(), StatePath(), why);
  ASSERT_TRUE(node) << why;
  HostResize(1400, 820);
  RunFor(10000);
  EXPECT_EQ(FailuresLogged(), 3);
  size.BeginClose();
  size.EndClose();
  // The forced save when closing fails just as the retries did, so it adds no line.
  EXPECT_EQ(FailuresLogged(), 3) << "the forced save at closing failed the same way";
  RemoveNode(*node);
}

INSTANTIATE_TEST_SUITE_P(Nodes, WindowStateSaveFailure, ::testing::ValuesIn(test::NonRegularNodes()),
                         [](const auto& info) { return test::CaseName(info.param.name); });

TEST_F(EditorWindowSizeTest, ANewDisplayScaleAsksTheHostForTheLogicalSizeAtThatScale)
{
  auto& size = Make();
  size.BeginOpen(kParent);
  HostResize(1300, 800);
  mHost.scale = 2.f;
  size.OnScaleChanged();
  ASSERT_EQ(mHost.resizes.size(), 1u);
  // At scale 2, 1300 x 800 logical is asked for as 2600 x 1600, and once the host reports that
  // size the logical size stays the same.
  EXPECT_EQ(mHost.resizes[0], (Size{2600, 1600}));
  HostResize(2600, 1600);
  EXPECT_EQ(size.Logical(), (Size{1300, 800}));
  // The host already has the size for this scale, so a second notice makes no new request.
  size.OnScaleChanged(); // already there
  EXPECT_EQ(mHost.resizes.size(), 1u);
}

struct LoadCase
{
  // No file is written, so the load finds nothing there.
  const char* text; // nullptr: no file
  std::optional<Size> seeded;
  // What the state file reports as saved after the load: the default when no file exists, zero by
  // zero when the file is refused, and the clamped size when it is accepted.
  Size saved;
};

class LoadWindowState : public EditorWindowSizeTest, public ::testing::WithParamInterface<LoadCase>
{
};

TEST_P(LoadWindowState, SeedsOnlyFromAValidFile)
{
  const auto& c = GetParam();
  if (c.text)
    WriteState(c.text);
  auto& size = Make();
  size.LoadWindowState();
  EXPECT_EQ(size.StateFile().Saved(), c.saved);
  if (c.seeded)
  {
    EXPECT_TRUE(size.SizeChosen());
    EXPECT_EQ(size.Logical(), *c.seeded);
    EXPECT_EQ(mHost.current, *c.seeded);
  }
  else
  {
    EXPECT_FALSE(size.SizeChosen());
    EXPECT_EQ(size.Logical(), (Size{1180, 760}));
  }
}

// A fractional width, a string, an array and broken JSON are each refused; 200000 x 10 is accepted
// but clamped to 100000 x 650, the largest width and the minimum height.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadWindowState,
    ::testing::Values(LoadCase{nullptr, std::nullopt, {1180, 760}},
                      LoadCase{R"({"editorWidth": 1300, "editorHeight": 900})", Size{1300, 900}, {1300, 900}},
                      LoadCase{R"({"editorWidth": 1300.5, "editorHeight": 900})", std::nullopt, {0, 0}},
                      LoadCase{R"({"editorWidth": 200000, "editorHeight": 10})", Size{100000, 650}, {100000, 650}},
                      LoadCase{R"({"editorWidth": "1300", "editorHeight": 900})", std::nullopt, {0, 0}},
                      LoadCase{R"([1300, 900])", std::nullopt, {0, 0}}, LoadCase{"{not json", std::nullopt, {0, 0}}),
    [](const auto& info)
    {
      const auto& c = info.param;
      return odl::test::CaseName(c.text ? c.text : "NoFile", c.seeded ? "Kept" : "Refused");
    });

TEST_F(EditorWindowSizeTest, TheEffectEditionKeepsOneSizeAndSavesNothing)
{
  // Under the effect rules a valid file is ignored and the size stays 900 x 200.
  auto& size = Make(EditorWindowSize::EffectRules());
  WriteState(R"({"editorWidth": 1300, "editorHeight": 900})");
  size.LoadWindowState();
  EXPECT_EQ(size.Logical(), (Size{900, 200}));
  mHost.scale = 1.5f;
  size.BeginOpen(kParent);
  // At 1.5 the host attaching at the scale 1 size is corrected to 1350 x 300.
  HostResize(900, 200); // the size meant for scale 1
  ASSERT_EQ(mHost.resizes.size(), 1u);
  EXPECT_EQ(mHost.resizes[0], (Size{1350, 300}));
  HostResize(1350, 300);
  mHost.now += 5000;
  size.Idle();
  size.BeginClose();
  size.EndClose();
  // Even after the wait, an idle tick and closing, the file keeps its exact original text, and the
  // host is left at 900 x 200 logical.
  EXPECT_EQ(ReadState(), R"({"editorWidth": 1300, "editorHeight": 900})");
  EXPECT_EQ(mHost.current, (Size{900, 200}));
}

} // namespace
} // namespace odl
