/*
 * Tests the choice of a dialog's file name, filters and default extension for each dialog kind,
 * and the two simple dialog providers. DefaultDialogFileName is checked with numeric kinds.
 * MakeFileDialogRequest and MakeFolderRequest build the request that a provider receives.
 * NoFileDialogs cancels every call, and FunctionFileDialogs hands the request to a callback whose
 * result and path it passes back.
 */
#include <gtest/gtest.h>

#include "core/FileDialogs.h"
#include "tests/support/CaseName.h"

namespace odl
{
namespace
{

// One row of the name table: a dialog kind, the proposed name and the name the dialog should show.
struct NameCase
{
  int kind;
  const char* proposed;
  const char* shown;
};

class DialogFileName : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(DialogFileName, ProposesTheKindsExtension)
{
  EXPECT_EQ(DefaultDialogFileName(GetParam().kind, GetParam().proposed), GetParam().shown);
}

// A matching extension is kept in any letter case. A different extension stays and the kind's
// extension is added after it. An empty name becomes "Init" plus the kind's extension. Kind 7
// leaves the name unchanged, and kind -1 gives a bare "Init".
INSTANTIATE_TEST_SUITE_P(Cases, DialogFileName,
                         ::testing::Values(NameCase{0, "", "Init.onp"}, NameCase{0, "Pad.ONP", "Pad.ONP"},
                                           NameCase{0, "Dump.mid", "Dump.mid.onp"}, NameCase{2, "x.syx", "x.syx.mid"},
                                           NameCase{1, "t", "t.ont"}, NameCase{3, "Map.odm", "Map.odm"},
                                           NameCase{7, "Any", "Any"}, NameCase{-1, "", "Init"}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           // The case name is built from the kind and the proposed text.
                           return odl::test::CaseName("Kind", c.kind, c.proposed);
                         });

TEST(FileDialogs, FiltersAndRequests)
{
  const auto patch = DialogFilters(kDialogPatch);
  ASSERT_EQ(patch.size(), 2u);
  EXPECT_EQ(patch[0].name, "Ondrel Patch (*.onp)");
  EXPECT_EQ(patch[1].pattern, "*.*");
  EXPECT_EQ(DialogFilters(kDialogDump)[0].pattern, "*.mid;*.midi;*.syx");
  // Kind 7 gets only one filter, and kind 9 has no default extension.
  EXPECT_EQ(DialogFilters(7).size(), 1u);
  EXPECT_EQ(DialogDefaultExtension(kDialogMidiMap), "odm");
  EXPECT_EQ(DialogDefaultExtension(9), "");

  // An open dialog without a name leaves the field empty; with one it shows it.
  EXPECT_EQ(MakeFileDialogRequest(kDialogDump, false, "/d", "").fileName, "");
  EXPECT_EQ(MakeFileDialogRequest(kDialogDump, false, "/d", "x").fileName, "x.mid");
  EXPECT_EQ(MakeFileDialogRequest(kDialogPatch, true, "/d", "").fileName, "Init.onp");
  const FileDialogRequest folder = MakeFolderRequest("/d", "Pick");
  EXPECT_TRUE(folder.pickFolder);
  EXPECT_EQ(folder.title, "Pick");
}

TEST(FileDialogs, CancelLeavesTheOutputAlone)
{
  std::filesystem::path out = "/before";
  NoFileDialogs none;
  // NoFileDialogs refuses both calls and never writes the output path.
  EXPECT_FALSE(none.RunFileDialog(kDialogPatch, true, "", "", out));
  EXPECT_FALSE(none.PickFolder("", "", out));
  EXPECT_EQ(out, "/before");

  // The callback fills the chosen path according to whether a folder was asked for, so each call
  // shows which kind of request it received.
  FunctionFileDialogs chooser(
      [](const FileDialogRequest& r, std::filesystem::path& chosen)
      {
        chosen = r.pickFolder ? "/picked" : "/chosen.onp";
        return true;
      });
  EXPECT_TRUE(chooser.PickFolder("", "", out));
  EXPECT_EQ(out, "/picked");
  EXPECT_TRUE(chooser.RunFileDialog(kDialogPatch, false, "", "", out));
  EXPECT_EQ(out, "/chosen.onp");
}

} // namespace
} // namespace odl
