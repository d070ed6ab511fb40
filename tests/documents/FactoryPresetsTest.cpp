#include <chrono>
#include <fcntl.h>
#include <map>
#include <set>
#include <unistd.h>

#include "DocumentTestSupport.h"
#include "core/FileAccess.h"
#include "core/ParamIndex.h"
#include "documents/DocumentApplier.h"
#include "documents/FactoryPresetInstaller.h"
#include "documents/FactoryPresets.h"
#include "support/SyncCallRecorder.h"
#include "documents/PatchDocument.h"

namespace fs = std::filesystem;

namespace odl::test
{
namespace
{

class FactoryPresetsTest : public TempHome
{
protected:
  fs::path StateFile() const { return home / ".config" / "Ondrel" / "factory-presets.json"; }
  nlohmann::json State() const
  {
    nlohmann::json s;
    std::string error;
    EXPECT_TRUE(ReadJsonFile(StateFile(), s, error)) << error;
    return s;
  }
  FactoryPresetCounts Run() { return FactoryPresets(root); }
  static bool Same(const FactoryPresetCounts& c, int copied, int kept, int removed)
  {
    return c.copied == copied && c.kept == kept && c.removed == removed;
  }
};

TEST_F(FactoryPresetsTest, LifeCycle)
{
  const std::string first = kFactoryPresetTable[0].path;
  const std::string second = kFactoryPresetTable[1].path;

  // First run: everything written into eleven folders, byte for byte.
  EXPECT_TRUE(Same(Run(), 368, 0, 0));
  std::set<std::string> folders;
  for (size_t i = 0; i < kFactoryPresetCount; ++i)
  {
    const std::string path = kFactoryPresetTable[i].path;
    folders.insert(path.substr(0, path.find('/')));
    ASSERT_EQ(ReadText(root / path), kFactoryPresetTable[i].document) << path;
  }
  EXPECT_EQ(folders.size(), 11u);
  nlohmann::json state = State();
  EXPECT_EQ(state.size(), 368u);
  for (const auto& [k, v] : state.items())
    EXPECT_EQ(v, "validated") << k;

  // Nothing changed: all kept.
  EXPECT_TRUE(Same(Run(), 0, 368, 0));

  // A deleted preset stays deleted, run after run.
  fs::remove(root / first);
  EXPECT_TRUE(Same(Run(), 0, 367, 1));
  EXPECT_EQ(State()[first], "removed");
  EXPECT_TRUE(Same(Run(), 0, 367, 1));
  EXPECT_FALSE(fs::exists(root / first));

  // Copied back by the user: validated again.
  WriteText(root / first, "mine");
  EXPECT_TRUE(Same(Run(), 0, 368, 0));
  EXPECT_EQ(State()[first], "validated");
  EXPECT_EQ(ReadText(root / first), "mine");

  // A whole folder and the state file deleted: the folder comes back.
  const std::string folder = second.substr(0, second.find('/'));
  fs::remove_all(root / folder);
  fs::remove(StateFile());
  const FactoryPresetCounts again = Run();
  EXPECT_GT(again.copied, 0);
  EXPECT_EQ(again.copied + again.kept, 368);
  EXPECT_TRUE(fs::exists(root / second));
}

TEST_F(FactoryPresetsTest, UserFilesAndLinksAtTargetsAreLeftAlone)
{
  const std::string userPath = kFactoryPresetTable[5].path;
  const std::string linkPath = kFactoryPresetTable[6].path;
  const std::string danglingPath = kFactoryPresetTable[7].path;
  WriteText(root / userPath, "user file");
  const fs::path victim = home / "victim.txt";
  WriteText(victim, "keep me");
  fs::create_symlink(victim, root / linkPath);
  fs::create_symlink(home / "nothing-here", root / danglingPath);

  EXPECT_TRUE(Same(Run(), 365, 3, 0));
  EXPECT_EQ(ReadText(root / userPath), "user file");
  EXPECT_EQ(ReadText(victim), "keep me");
  EXPECT_FALSE(fs::exists(home / "nothing-here"));
  EXPECT_TRUE(fs::is_symlink(root / danglingPath));
  EXPECT_EQ(State()[danglingPath], "validated");
}

TEST_F(FactoryPresetsTest, CorruptStateCountsAsNeverDelivered)
{
  const std::string first = kFactoryPresetTable[0].path;
  WriteText(StateFile(), "[1,2");
  EXPECT_TRUE(Same(Run(), 368, 0, 0));
  fs::remove(root / first);
  WriteText(StateFile(), "{\"" + first + "\": 3}");
  EXPECT_TRUE(Same(Run(), 1, 367, 0));
}

// A state file far larger than any real one (a sparse terabyte) is refused
// by its size, before anything is read: it counts as no state, and the run
// writes a good one over it.
TEST_F(FactoryPresetsTest, AHugeStateCountsAsNoStateAndIsReplaced)
{
  fs::create_directories(StateFile().parent_path());
  const int fd = ::open(StateFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t{1} << 40), 0);
  ::close(fd);
  FactoryPresetCounts counts;
  ASSERT_NO_THROW(counts = Run());
  EXPECT_TRUE(Same(counts, 368, 0, 0));
  EXPECT_EQ(State().size(), 368u);
}

TEST_F(FactoryPresetsTest, UnwritableStateIsLoggedAndTheRunCompletes)
{
  fs::create_directories(StateFile()); // a folder where the file should be
  EXPECT_TRUE(Same(Run(), 368, 0, 0));
}

// The flushes the program asks of the file system while it installs the
// presets (tests/support/SyncCallRecorder sees every one): the new files and
// the folders that got new entries, all of them before the record exists,
// and nothing of anybody else's (no flush of the whole file system, which
// waits for every other program's unwritten data).
TEST_F(FactoryPresetsTest, OnlyTheNewFilesAndTheirFoldersAreFlushedAndAllBeforeTheRecord)
{
  const fs::path state = StateFile();
  SyncCallRecorder recorder([state] { return fs::exists(state); });
  EXPECT_TRUE(Same(Run(), 368, 0, 0));
  EXPECT_EQ(recorder.WholeFileSystemFlushes(), 0);
  std::set<fs::path> flushedBeforeRecord;
  for (const SyncCallRecorder::Call& call : recorder.Calls())
    if (!call.condition)
      flushedBeforeRecord.insert(call.path);
  std::set<fs::path> folders = {root, root.parent_path(), home}; // new folders are entries of these
  for (size_t i = 0; i < kFactoryPresetCount; ++i)
  {
    const fs::path file = root / kFactoryPresetTable[i].path;
    EXPECT_TRUE(flushedBeforeRecord.count(file)) << file;
    folders.insert(file.parent_path());
  }
  EXPECT_EQ(folders.size(), 14u);
  for (const fs::path& folder : folders)
    EXPECT_TRUE(flushedBeforeRecord.count(folder)) << folder;
  EXPECT_EQ(State().size(), 368u);

  // A run that writes nothing flushes nothing but its record.
  SyncCallRecorder second;
  EXPECT_TRUE(Same(Run(), 0, 368, 0));
  EXPECT_EQ(second.WholeFileSystemFlushes(), 0);
  for (const SyncCallRecorder::Call& call : second.Calls())
    EXPECT_EQ(call.path.parent_path(), state.parent_path()) << call.kind << " " << call.path;
}

// A new preset that cannot be flushed (here: gone before its flush) is not
// recorded as delivered: the previous record stays, and the next run works
// from it.
TEST_F(FactoryPresetsTest, NewPresetsThatCannotBeFlushedLeaveThePreviousRecord)
{
  WriteText(StateFile(), "{}\n");
  const FactoryPresetDelivery delivery =
      DeliverFactoryPresets(root, StateFile(), kFactoryPresetTable, kFactoryPresetCount);
  ASSERT_EQ(delivery.written.size(), 368u);
  fs::remove(delivery.written[100]);
  RecordFactoryPresets(delivery);
  EXPECT_EQ(ReadText(StateFile()), "{}\n");
  EXPECT_TRUE(Same(Run(), 1, 367, 0));
  EXPECT_EQ(State().size(), 368u);
}

// The installation as the library's first listing starts it on the host's UI
// thread: the presets are there when the call returns, and the call waits
// for no flush (each is held here until the test lets it go); the record
// follows on the installer's own thread once everything is flushed.
TEST_F(FactoryPresetsTest, TheInstallingCallWritesThePresetsAndLeavesFlushAndRecordToItsOwnThread)
{
  SyncCallRecorder recorder;
  recorder.Hold();
  FactoryPresetInstaller installer;
  const FactoryPresetCounts counts = installer.Start(root, StateFile(), kFactoryPresetTable, kFactoryPresetCount);
  EXPECT_EQ(recorder.TimedOut(), 0); // nothing on this thread waited for the disk
  EXPECT_TRUE(Same(counts, 368, 0, 0));
  for (size_t i = 0; i < kFactoryPresetCount; ++i)
    ASSERT_TRUE(fs::exists(root / kFactoryPresetTable[i].path)) << kFactoryPresetTable[i].path;
  EXPECT_FALSE(fs::exists(StateFile())); // not recorded before the files are flushed
  EXPECT_TRUE(recorder.WaitForHeldCall(std::chrono::seconds(60)));
  recorder.Release();
  installer.Wait();
  EXPECT_EQ(State().size(), 368u);
}

TEST(FactoryPresetTable, FoldersCountsAndForm)
{
  ASSERT_EQ(kFactoryPresetCount, 368u);
  std::map<std::string, int> counts;
  std::vector<std::string> designers;
  for (size_t i = 0; i < kFactoryPresetCount; ++i)
  {
    const std::string path = kFactoryPresetTable[i].path;
    if (i > 0)
    {
      ASSERT_LT(std::string(kFactoryPresetTable[i - 1].path), path); // sorted, unique
    }
    const size_t slash = path.find('/');
    ASSERT_NE(slash, std::string::npos);
    ASSERT_EQ(path.find('/', slash + 1), std::string::npos) << path;
    ASSERT_EQ(path.substr(path.size() - 4), ".onp");
    for (char c : path)
      ASSERT_TRUE(c > 0 && c < 127) << path;
    const std::string folder = path.substr(0, slash);
    if (counts[folder]++ == 0 && folder.rfind("- ", 0) == 0)
      designers.push_back(folder);

    const std::string text = kFactoryPresetTable[i].document;
    const nlohmann::json doc = nlohmann::json::parse(text);
    ASSERT_TRUE(IsPatchDocument(doc)) << path;
    ASSERT_EQ(PatchDocumentText(doc), text) << path; // the program's own file form
    EXPECT_EQ(doc["patch"]["params"].size(), 78u) << path;
    EXPECT_EQ(doc["patch"]["toneA"]["params"].size(), 51u) << path;
    EXPECT_EQ(doc["patch"]["toneB"]["params"].size(), 51u) << path;
    EXPECT_FALSE(doc.contains("metadata"));
  }
  ASSERT_EQ(designers.size(), 3u);
  EXPECT_EQ(counts[designers[0]], 70);
  EXPECT_EQ(counts[designers[1]], 32);
  EXPECT_EQ(counts[designers[2]], 110);
  const std::map<std::string, int> fixed = {
      {"Bass", 28},          {"Brass & Poly", 16},  {"Keyboard", 16},         {"Lead", 21},
      {"Mallet & Bell", 16}, {"Pad & Strings", 29}, {"SE & Percussions", 24}, {"Woodwinds", 6}};
  for (const auto& [folder, n] : fixed)
    EXPECT_EQ(counts[folder], n) << folder;
  EXPECT_EQ(counts.size(), 11u);
}

TEST(InitPatch, LoadsTheDocumentedValues)
{
  const nlohmann::json doc = nlohmann::json::parse(kInitPatchDocument);
  ASSERT_TRUE(IsPatchDocument(doc));
  EXPECT_EQ(doc["metadata"]["comment"], "Ondrel default patch (= Init)");
  EXPECT_EQ(doc["patch"]["params"].size(), 78u);
  EXPECT_EQ(doc["patch"]["toneA"]["params"], doc["patch"]["toneB"]["params"]);

  auto plug = DocumentOndrel::Make();
  for (int i = 17; i <= 188; ++i) // move everything away first
  {
    if (i < 115 || i > 167)
      plug->SetParamFromDocument(i, 0.9);
  }
  nlohmann::json values = nlohmann::json::object();
  LoadPatchDocument(*plug, doc, values);
  EXPECT_EQ(plug->Plain(kKeyMode), 0.0);
  EXPECT_EQ(plug->Plain(kSplitPoint), 60.0);
  EXPECT_EQ(plug->Plain(kAssignMode), 3.0);
  EXPECT_EQ(plug->Plain(kLowerAssignMode), 3.0);
  EXPECT_NEAR(plug->Plain(kBendRange), 2.0, 1e-9);
  EXPECT_NEAR(plug->Plain(kLowerBendRange), 2.0, 1e-9);
  for (int tone : {kUpperTone, kLowerTone})
  {
    EXPECT_EQ(plug->Plain(tone + kToneVco1Wave), 1.0); // Sawtooth
    EXPECT_EQ(plug->Plain(tone + kToneVco2Wave), 1.0);
    EXPECT_EQ(plug->Plain(tone + kToneVco1Range), 2.0); // 8'
    EXPECT_EQ(plug->Plain(tone + kToneVco2Range), 3.0); // 8'
    EXPECT_EQ(plug->Normalized(tone + kToneVcaLevel), 1.0);
  }
  for (int i : {181, 183, 185, 187})
    EXPECT_EQ(plug->Plain(i), 0.0);
  for (int i : {182, 184, 186, 188})
    EXPECT_EQ(plug->Plain(i), 8.0); // "1/4"
  for (int s = 0; s < 5; ++s)
    EXPECT_EQ(plug->Plain(FxSlotTypeIndex(s)), 0.0);
  EXPECT_EQ(values.size(), 78u + 2u * 51u);
}

} // namespace
} // namespace odl::test
