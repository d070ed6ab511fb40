// The format choice that consumes a received dump: a MIDI file through the
// save dialog, or the frames handed to the page with the chosen folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "Mks80DumpSupport.h"
#include "tests/support/CaseName.h"

using namespace odl::test;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace
{

// ----------------------------------------------------------- format choice

class Mks80FormatChoiceTest : public ::testing::Test
{
protected:
  // Each test gets its own folder, named from the process id and the test's name, so separate
  // tests and concurrent runs never share files; removing it first clears anything left by an
  // earlier run that stopped before TearDown.
  void SetUp() override
  {
    dir = fs::temp_directory_path() / ("odl-dump-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Feeds an opening message, then `frames` Dat frames numbered from 0, then a closing message,
  // all on the host route. It ticks once and takes the results, so that a received dump is waiting
  // when a test calls MksBulkDumpFormatChoice.
  void ReceiveDump(int frames)
  {
    link.FromDevice(Hex("F0 41 40 03 20 4D 4B 53 2D 38 30 00 F7"), Mks80Link::Route::kHost);
    for (int k = 0; k < frames; ++k)
      link.FromDevice(Dat(3, k), Mks80Link::Route::kHost);
    link.FromDevice(Hex("F0 41 45 03 20 F7"), Mks80Link::Route::kHost);
    link.Tick();
    TakeResults(link);
  }

  // Builds a save dialog that records the proposed name, always picks dir/name and confirms. The
  // lambda captures this, so it must not outlive the fixture.
  odl::DumpSaveDialog SaveAs(const std::string& name)
  {
    return [this, name](const std::string& proposed, fs::path& chosen)
    {
      proposedName = proposed;
      chosen = dir / name;
      return true;
    };
  }

  Mks80Link link{3};
  fs::path dir;
  // The name last offered to a SaveAs dialog; it stays empty until such a dialog runs.
  std::string proposedName;
};

TEST_F(Mks80FormatChoiceTest, MidWritesTheFileAndConsumesTheDump)
{
  ReceiveDump(16);
  // "backup.MIDI" keeps its extension (see the DumpMidiFilePath cases below), so the file is
  // written at exactly the chosen path.
  const json reply = link.plug->MksBulkDumpFormatChoice("mid", SaveAs("backup.MIDI"), nullptr);
  const fs::path path = dir / "backup.MIDI";
  EXPECT_EQ(reply, (json{{"operation", "mksBulkDumpFormatChoice"},
                         {"status", "ok"},
                         {"filePath", path.string()},
                         {"datMessages", 16}}));
  EXPECT_EQ(fs::file_size(path), 4201u);
  // rfind from position 0 returns 0 only when the proposed name begins with the prefix.
  EXPECT_EQ(proposedName.rfind("MKS-80-Backup-", 0), 0u);
  // Consumed: a second choice has nothing left.
  EXPECT_EQ(link.plug->MksBulkDumpFormatChoice("mid", SaveAs("again.mid"), nullptr),
            (json{{"operation", "mksBulkDumpFormatChoice"}, {"status", "cancelled"}}));
  // Beyond the cancelled reply, nothing is written for the second choice.
  EXPECT_FALSE(fs::exists(dir / "again.mid"));
}

TEST_F(Mks80FormatChoiceTest, ACancelledSaveDialogWritesNothing)
{
  ReceiveDump(2);
  // A dialog returning false stands for the user cancelling.
  const json reply = link.plug->MksBulkDumpFormatChoice(
      "mid", [](const std::string&, fs::path&) { return false; }, nullptr);
  EXPECT_EQ(reply, (json{{"operation", "mksBulkDumpFormatChoice"}, {"status", "cancelled"}}));
  // An empty folder shows that not even a partial file was created.
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(Mks80FormatChoiceTest, AnUnwritableFileIsAnErrorWithTheWritersText)
{
  ReceiveDump(2);
  fs::create_directories(dir / "taken.mid"); // a folder stands where the file should go
  const json reply = link.plug->MksBulkDumpFormatChoice("mid", SaveAs("taken.mid"), nullptr);
  EXPECT_EQ(reply["status"], "error");
  // The writer's message must name the path it failed on.
  EXPECT_NE(reply["message"].get<std::string>().find((dir / "taken.mid").string()), std::string::npos);
}

TEST_F(Mks80FormatChoiceTest, PatchToneHandsTheFramesToThePageWithTheFolder)
{
  ReceiveDump(3);
  std::string title;
  // "patchTone" uses only the third argument, a folder chooser, so the save dialog is nullptr. The
  // chooser records the title it is shown and picks the test folder.
  const json reply = link.plug->MksBulkDumpFormatChoice("patchTone", nullptr,
                                                        [&](const std::string& t, fs::path& chosen)
                                                        {
                                                          title = t;
                                                          chosen = dir;
                                                          return true;
                                                        });
  // The expected payload is the three Dat frames joined in the order they were received, then
  // Base64-encoded.
  std::vector<uint8_t> expected;
  for (int k = 0; k < 3; ++k)
  {
    const auto m = Dat(3, k);
    expected.insert(expected.end(), m.begin(), m.end());
  }
  EXPECT_EQ(reply, (json{{"operation", "importMksDump"},
                         {"status", "ok"},
                         {"data", odl::Base64Encode(expected.data(), expected.size())},
                         {"patchFolderPath", dir.string()},
                         {"sourceName", "MKS-80 MIDI dump"},
                         {"datMessages", 3}}));
  EXPECT_EQ(title, "Choose destination folder for received MKS-80 Patches (.onp)");
}

TEST_F(Mks80FormatChoiceTest, AnUnknownChoiceIsAnErrorAndStillConsumesTheDump)
{
  ReceiveDump(1);
  EXPECT_EQ(
      link.plug->MksBulkDumpFormatChoice("wav", nullptr, nullptr),
      (json{{"operation", "mksBulkDumpFormatChoice"}, {"status", "error"}, {"message", "Unknown format choice"}}));
  // Even though it fails, an unknown choice clears the received dump: the count drops to zero and
  // the bytes are emptied.
  EXPECT_EQ(link.plug->GetReceivedDump().datCount, 0);
  EXPECT_TRUE(link.plug->GetReceivedDump().bytes.empty());
}

// A path as picked in the dialog, and the path the file is expected to be written to.
struct ExtensionCase
{
  const char* chosen;
  const char* written;
};

class DumpMidiFilePathTest : public ::testing::TestWithParam<ExtensionCase>
{
};

TEST_P(DumpMidiFilePathTest, KeepsMidiExtensionsAndGivesEverythingElseMid)
{
  EXPECT_EQ(odl::DumpMidiFilePath(GetParam().chosen).string(), GetParam().written);
}

// .mid, .MIDI and .Mid are kept with their case, .syx is replaced, and a name without an extension
// gets .mid appended. In "/d/v1.2" the ".2" counts as the extension, so the result is "/d/v1.mid".
INSTANTIATE_TEST_SUITE_P(Names, DumpMidiFilePathTest,
                         ::testing::Values(ExtensionCase{"/d/a.mid", "/d/a.mid"},
                                           ExtensionCase{"/d/a.MIDI", "/d/a.MIDI"},
                                           ExtensionCase{"/d/a.Mid", "/d/a.Mid"}, ExtensionCase{"/d/a.syx", "/d/a.mid"},
                                           ExtensionCase{"/d/backup", "/d/backup.mid"},
                                           ExtensionCase{"/d/v1.2", "/d/v1.mid"}),
                         [](const auto& info)
                         {
                           // Each case is named after its chosen path by way of CaseName.
                           const auto& c = info.param;
                           return odl::test::CaseName(c.chosen);
                         });

} // namespace
