/*
 * Checks the file helpers and user-folder lookups on a POSIX system. Reads are checked for their
 * error texts and their size and nesting limits. Writes replace a regular file through a temporary
 * file beside it, write into the file itself only where the folder refuses new files, and
 * otherwise leave the old file whole. Folders are looked up from HOME, XDG variables and
 * user-dirs.dirs. Each test works in its own folder from TempDirTest. Failures that need another
 * user, a file size limit or a small tmpfs are made in forked children, which report through exit
 * codes; cases that cannot be set up here are skipped.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/FileAccess.h"
#include "core/Logger.h"
#include "core/UserFolders.h"
#include "support/FileNodes.h"
#include "support/TemporaryFileFault.h"
#include "tests/support/CaseName.h"

namespace fs = std::filesystem;
using namespace odl;

namespace
{
// Reads the whole file as raw bytes. A file that cannot be opened gives empty text.
std::string ReadText(const fs::path& p)
{
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Truncates or creates the file and writes the text unchanged. Setup only; nothing is checked.
void WriteText(const fs::path& p, const std::string& text)
{
  std::ofstream out(p, std::ios::binary);
  out << text;
}

class TempDirTest : public ::testing::Test
{
protected:
  // The folder name carries the process id and the test name, so concurrent runs and tests never
  // share one. Leftovers from an earlier run are removed first.
  void SetUp() override
  {
    mDir = fs::temp_directory_path() / ("odl-files-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(mDir);
    fs::create_directories(mDir);
  }
  void TearDown() override
  {
    // The error_code form keeps a folder that cannot be fully removed from throwing in teardown.
    std::error_code ec;
    fs::remove_all(mDir, ec);
  }
  fs::path mDir;
};

// Sets environment variables for one test and restores them after.
class ScopedEnv
{
public:
  // Only the first value seen for a name is saved, so the destructor restores the value from
  // before the test, not a middle one. A null value unsets the variable.
  void Set(const char* name, const char* value)
  {
    if (mSaved.find(name) == mSaved.end())
    {
      const char* old = std::getenv(name);
      mSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Puts every touched variable back as it was before the test, unsetting those that were absent.
  ~ScopedEnv()
  {
    for (auto& [name, value] : mSaved)
    {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

private:
  std::map<std::string, std::optional<std::string>> mSaved;
};
} // namespace

using FileAccessTest = TempDirTest;
using UserFoldersTest = TempDirTest;

// A zero-byte file is a successful read of no bytes, which clears the vector and leaves the error
// text alone, but it fails as JSON.
TEST_F(FileAccessTest, AnEmptyFileReadsAsNoBytesButIsNoJson)
{
  const fs::path p = mDir / "empty.json";
  WriteText(p, "");
  std::vector<uint8_t> bytes{1, 2, 3};
  std::string err = "untouched";
  EXPECT_TRUE(ReadFileBytes(p, bytes, err));
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(err, "untouched");
  nlohmann::json j;
  EXPECT_FALSE(ReadJsonFile(p, j, err));
  EXPECT_EQ(err, "Failed to parse JSON: " + p.string());
}

// A missing path and a folder both fail to open. Two top-level values and a trailing comment both
// fail to parse, so the parser accepts neither.
TEST_F(FileAccessTest, ReadErrorsNameThePathWithTheirPrefix)
{
  struct Case
  {
    const char* what;
    std::string content;
    bool makeDir;
    std::string prefix;
  } cases[] = {
      {"missing", "", false, "Failed to open file: "},
      {"folder", "", true, "Failed to open file: "},
      {"two-values", "{} {}", false, "Failed to parse JSON: "},
      {"comment", "{} // note", false, "Failed to parse JSON: "},
  };
  for (const auto& c : cases)
  {
    const fs::path p = mDir / c.what;
    // A case with no content and no folder is left missing on purpose.
    if (c.makeDir)
      fs::create_directory(p);
    else if (!c.content.empty())
      WriteText(p, c.content);
    nlohmann::json j;
    std::string err;
    EXPECT_FALSE(ReadJsonFile(p, j, err)) << c.what;
    EXPECT_EQ(err, c.prefix + p.string()) << c.what;
  }
}

TEST_F(FileAccessTest, APipeIsRefusedWithoutBlocking)
{
  const fs::path p = mDir / "pipe";
  // A FIFO with no writer: an open that waited for one would hang the test instead of failing.
  ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
  std::vector<uint8_t> bytes;
  std::string err;
  EXPECT_FALSE(ReadFileBytes(p, bytes, err));
  EXPECT_EQ(err, "Failed to open file: " + p.string());
}

TEST_F(FileAccessTest, WritingCreatesTheWholeFolderTreeAndLeavesNoTemporaryFile)
{
  // Three missing folders must all be created. Afterwards the innermost holds only data.bin, so no
  // temporary file remains.
  const fs::path p = mDir / "a" / "b" / "c" / "data.bin";
  const uint8_t bytes[] = {0, 1, 2, 255};
  std::string err;
  ASSERT_TRUE(WriteBytesToFile(p, bytes, sizeof(bytes), err)) << err;
  std::vector<uint8_t> back;
  ASSERT_TRUE(ReadFileBytes(p, back, err));
  EXPECT_EQ(back, std::vector<uint8_t>(bytes, bytes + 4));
  int entries = 0;
  for (auto& e : fs::directory_iterator(p.parent_path()))
  {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(FileAccessTest, AFolderThatCannotBeCreatedIsNamedInsteadOfTheFile)
{
  // A regular file sits where a folder is needed. The error names blocker/sub, the first folder
  // that could not be made, not the target file.
  WriteText(mDir / "blocker", "a file where a folder should be");
  const fs::path p = mDir / "blocker" / "sub" / "x.json";
  std::string err;
  EXPECT_FALSE(WriteJsonToFile(p, nlohmann::json::object(), err));
  EXPECT_EQ(err, "Failed to create destination folder: " + (mDir / "blocker" / "sub").string());
}

TEST_F(FileAccessTest, AFailedWriteLeavesWhatWasThereAndNoTemporaryFile)
{
  // The target's place is taken by a folder with content: the final rename
  // fails, and neither the folder nor the old sibling file may suffer.
  const fs::path keep = mDir / "settings.json";
  WriteText(keep, "{\"keep\": true}\n");
  fs::create_directory(mDir / "taken");
  WriteText(mDir / "taken" / "child", "x");
  std::string err;
  // The target path is a non-empty folder, so the write fails. Only settings.json and the folder
  // remain, both unchanged.
  EXPECT_FALSE(WriteBytesToFile(mDir / "taken", "new", 3, err));
  EXPECT_EQ(err, "Failed to open file for writing: " + (mDir / "taken").string());
  EXPECT_EQ(ReadText(mDir / "taken" / "child"), "x");
  EXPECT_EQ(ReadText(keep), "{\"keep\": true}\n");
  int entries = 0;
  for (auto& e : fs::directory_iterator(mDir))
  {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 2);
}

// Builds the links for one case and returns the path to write through and the file that must end
// up holding the bytes.
struct LinkedWriteCase
{
  const char* name;
  // Builds the link(s) in dir; returns the path written through and the file
  // that must receive the bytes.
  std::pair<fs::path, fs::path> (*make)(const fs::path& dir);
};

class FileAccessLinkedWrite : public TempDirTest, public ::testing::WithParamInterface<LinkedWriteCase>
{
};

TEST_P(FileAccessLinkedWrite, UpdatesTheFileTheLinkNamesAndKeepsTheLink)
{
  // Afterwards the link must still be a link (symlink_status does not follow it), and both the
  // link and its target must read the new bytes.
  const auto [link, target] = GetParam().make(mDir);
  std::string err;
  ASSERT_TRUE(WriteBytesToFile(link, "new", 3, err)) << err;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(ReadText(target), "new");
  EXPECT_EQ(ReadText(link), "new");
}

INSTANTIATE_TEST_SUITE_P(Links, FileAccessLinkedWrite,
                         ::testing::Values(LinkedWriteCase{"RelativeLinkIntoAnotherFolder",
                                                           [](const fs::path& d)
                                                           {
                                                             fs::create_directories(d / "dotfiles");
                                                             fs::create_directories(d / "config");
                                                             WriteText(d / "dotfiles" / "preferences.json", "old");
                                                             // A relative link resolves from the link's own
                                                             // folder, config, into dotfiles.
                                                             fs::create_symlink("../dotfiles/preferences.json",
                                                                                d / "config" / "preferences.json");
                                                             return std::make_pair(d / "config" / "preferences.json",
                                                                                   d / "dotfiles" / "preferences.json");
                                                           }},
                                           LinkedWriteCase{"ChainOfTwoLinks",
                                                           [](const fs::path& d)
                                                           {
                                                             WriteText(d / "real.json", "old");
                                                             // The first link is relative and points at an
                                                             // absolute one, so the write must follow both hops
                                                             // to real.json.
                                                             fs::create_symlink(d / "real.json", d / "middle.json");
                                                             fs::create_symlink("middle.json", d / "first.json");
                                                             return std::make_pair(d / "first.json", d / "real.json");
                                                           }},
                                           LinkedWriteCase{"DanglingLinkCreatesItsTarget",
                                                           [](const fs::path& d)
                                                           {
                                                             // The target does not exist yet; the write must
                                                             // create absent.json and keep link.json a link.
                                                             fs::create_symlink("absent.json", d / "link.json");
                                                             return std::make_pair(d / "link.json", d / "absent.json");
                                                           }}),
                         [](const ::testing::TestParamInfo<LinkedWriteCase>& info)
                         { return std::string(info.param.name); });

// A writable file in a folder where no new file may be made: the write goes
// into the file itself, and says so in the log. Run in a child process as an
// unprivileged user, because the superuser may create files anywhere.
TEST_F(FileAccessTest, AWritableFileInAReadOnlyFolderIsWrittenInPlaceWithALogLine)
{
  const fs::path logDir = mDir / "log";
  const fs::path folder = mDir / "locked";
  fs::create_directories(logDir);
  fs::create_directories(folder);
  const fs::path file = folder / "settings.json";
  WriteText(file, "{\"old\": true}\n");
  ::chmod(mDir.c_str(), 0755);
  ::chmod(logDir.c_str(), 0777);
  ::chmod(file.c_str(), 0666);
  ::chmod(folder.c_str(), 0555);
  // Every ancestor of the test folder must be searchable by others, or the unprivileged child
  // cannot reach the file. The loop stops before the root.
  for (fs::path p = mDir.parent_path(); p != p.parent_path(); p = p.parent_path())
  {
    struct stat st;
    if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
      GTEST_SKIP() << "the temporary folder is not reachable for another user";
  }

  // The child writes as another user while the parent keeps its rights to check the result and
  // clean up.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0)
  {
    // Only a superuser switches to 65534; any other user is already refused new files by the 0555
    // folder. Exit code 3 reports that the switch failed.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(3);
    // TEMP points the child's log into logDir, and the logger is reset so the child takes that
    // folder up.
    setenv("TEMP", logDir.c_str(), 1);
    Logger::Instance().ResetForTesting();
    std::string err;
    const std::string text = "{\"new\": true}\n";
    const bool ok = WriteBytesToFile(file, text.data(), text.size(), err);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(folder.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 3) << "could not drop privileges";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadText(file), "{\"new\": true}\n");
  // The in-place write must leave a log line naming the file in ondrel.log under TEMP.
  EXPECT_NE(ReadText(logDir / "ondrel.log").find("writing in place: " + file.string()), std::string::npos);
  int entries = 0;
  for (auto& e : fs::directory_iterator(folder))
  {
    (void)e;
    ++entries;
  }
  // Only settings.json is in the folder: no temporary file was left.
  EXPECT_EQ(entries, 1);
}

TEST_F(FileAccessTest, RewritingReplacesTheWholeOldContent)
{
  const fs::path p = mDir / "map.odm";
  std::string err;
  ASSERT_TRUE(WriteBytesToFile(p, "a much longer first content", 27, err));
  // A shorter write must truncate, not overlay: 27 bytes followed by 5 bytes reads back as the 5
  // alone. A null buffer with length 0 leaves an empty file.
  ASSERT_TRUE(WriteBytesToFile(p, "short", 5, err));
  EXPECT_EQ(ReadText(p), "short");
  ASSERT_TRUE(WriteBytesToFile(p, nullptr, 0, err));
  EXPECT_EQ(ReadText(p), "");
}

TEST_F(FileAccessTest, TheLongestFileNamesCanBeWrittenAndAFilesModeIsKept)
{
  // A 250-byte name must still be writable, whatever name the temporary file beside it gets.
  const fs::path longName = mDir / std::string(250, 'n');
  std::string err;
  ASSERT_TRUE(WriteBytesToFile(longName, "x", 1, err)) << err;
  EXPECT_EQ(ReadText(longName), "x");

  const fs::path priv = mDir / "private.json";
  WriteText(priv, "{}");
  // A replaced file keeps its 0600 mode instead of taking a new file's default.
  fs::permissions(priv, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(WriteJsonToFile(priv, nlohmann::json::object(), err));
  EXPECT_EQ(fs::status(priv).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // A new file follows the umask: 0666 with 027 masked off gives 0640, so owner read-write and
  // group read.
  const mode_t old = ::umask(027);
  const fs::path fresh = mDir / "fresh.bin";
  ASSERT_TRUE(WriteBytesToFile(fresh, "y", 1, err));
  ::umask(old);
  EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(FileAccessTest, JsonIsIndentedByTwoEndsWithOneLineFeedAndKeepsUtf8Raw)
{
  const fs::path p = mDir / "prefs.json";
  nlohmann::json j = {{"name", "Caf\xC3\xA9"}, {"a", 1}};
  std::string err;
  ASSERT_TRUE(WriteJsonToFile(p, j, err));
  // Keys come out sorted ("a" before "name"), indented by two, with one final line feed, and é
  // stays as its two raw UTF-8 bytes instead of an escape.
  EXPECT_EQ(ReadText(p), "{\n  \"a\": 1,\n  \"name\": \"Caf\xC3\xA9\"\n}\n");
}

TEST_F(FileAccessTest, InvalidUtf8InFileNamesNeverThrows)
{
  // The name holds bytes that are not valid UTF-8.
  const std::string badName = std::string("bad\xFF\xFEname.json");
  const fs::path p = mDir / badName;
  nlohmann::json j = {{"file", p.string()}};
  std::string err;
  ASSERT_NO_THROW(EXPECT_TRUE(WriteJsonToFile(p, j, err)));
  nlohmann::json back;
  ASSERT_TRUE(ReadJsonFile(p, back, err));
  // Dumping the path text swaps each invalid byte run for U+FFFD (EF BF BD) instead of throwing.
  EXPECT_NE(back["file"].get<std::string>().find("\xEF\xBF\xBD"), std::string::npos);
  std::vector<uint8_t> none;
  EXPECT_FALSE(ReadFileBytes(mDir / ("missing\xFF"), none, err));
  // Error texts get the same replacement: the 0xFF byte shows as U+FFFD after "missing".
  EXPECT_EQ(err, "Failed to open file: " + (mDir / "missing").string() + "\xEF\xBF\xBD");
}

TEST_F(UserFoldersTest, SettingsFolderFollowsXdgConfigHomeOnlyWhenAbsolute)
{
  ScopedEnv env;
  env.Set("HOME", mDir.c_str());
  // An absolute XDG_CONFIG_HOME is used. A relative one is ignored like an unset one, and both
  // fall back to HOME/.config.
  env.Set("XDG_CONFIG_HOME", (mDir / "cfg").c_str());
  EXPECT_EQ(UserDataFolder(), mDir / "cfg" / "Ondrel");
  env.Set("XDG_CONFIG_HOME", "relative/cfg");
  EXPECT_EQ(UserDataFolder(), mDir / ".config" / "Ondrel");
  env.Set("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(UserDataFolder(), mDir / ".config" / "Ondrel");
  env.Set("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(LocalDataFolder(), mDir / ".local" / "share" / "Ondrel");
}

TEST_F(UserFoldersTest, DocumentsComeFromUserDirsElseHomeDocuments)
{
  ScopedEnv env;
  env.Set("HOME", mDir.c_str());
  env.Set("XDG_CONFIG_HOME", nullptr);
  // Without user-dirs.dirs the documents folder is HOME/Documents.
  EXPECT_EQ(DocumentsFolder(), mDir / "Documents");
  fs::create_directories(mDir / ".config");
  // The file's comment line is skipped, and "$HOME" in the value is expanded to the HOME set
  // above.
  WriteText(mDir / ".config" / "user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(DocumentsFolder(), mDir / "Dokumente");
  // Creates the folder on first use. A second call returns the same path.
  const fs::path first = UserDocumentsFolder();
  EXPECT_EQ(first, mDir / "Dokumente" / "Ondrel");
  EXPECT_TRUE(fs::is_directory(first));
  EXPECT_EQ(UserDocumentsFolder(), first);
}

TEST_F(UserFoldersTest, WithoutAHomeTheWorkingDirectoryStandsIn)
{
  // Only meaningful where the password database has no usable home either;
  // with HOME unset the result is the database's home or the working folder.
  ScopedEnv env;
  // A relative HOME is ignored, so the result is either the password database's home or the
  // working folder, and absolute either way.
  env.Set("HOME", "not-absolute");
  env.Set("XDG_CONFIG_HOME", nullptr);
  const fs::path p = UserDataFolder();
  EXPECT_TRUE(p.is_absolute());
  EXPECT_TRUE(p == fs::current_path() || p.filename() == "Ondrel");
}

namespace
{
// Every 61st byte gets a letter from a to z in turn: 0 is 'a', 61 is 'b', and 1586 wraps back to
// 'a'. A truncated, shifted or mixed file then differs from the expected text even at the same
// length.
std::string Bytes(size_t n, char fill)
{
  std::string s(n, fill);
  for (size_t i = 0; i < n; i += 61)
    s[i] = static_cast<char>('a' + (i / 61) % 26); // not one repeated byte: a cut or a mix shows
  return s;
}

// Counts every entry directly in the folder; used to show that no temporary file was left.
int EntriesIn(const fs::path& dir)
{
  int n = 0;
  for (auto& e : fs::directory_iterator(dir))
  {
    (void)e;
    ++n;
  }
  return n;
}

// Whether another user can reach the folder (the superuser's children drop
// to "nobody" where a folder must refuse them new files).
bool ReachableByOthers(const fs::path& dir)
{
  // Walks up to just below the root. Each folder must be statable and searchable by others.
  for (fs::path p = dir; p != p.parent_path(); p = p.parent_path())
  {
    struct stat st;
    if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
      return false;
  }
  return true;
}

// The user and group id the superuser's children switch to.
constexpr uid_t kNobody = 65534;
// Error prefix expected when the new content exceeds the process's file size limit.
constexpr const char* kBeyondLimit = "File too large for this process's file size limit: ";
} // namespace

// A temporary file that cannot be made for want of room (a full disk, a
// quota, no free inodes) or for any reason but a folder refusing new files
// fails the save and leaves the old file whole. Only a folder that refuses
// new files leaves writing in place, into an existing writable file.
struct TemporaryFailureCase
{
  // `error` is the errno the temporary file's creation is made to fail with; `fileExists` says
  // whether an old file is there.
  const char* name;
  int error;
  bool fileExists;
  bool written; // in place
};

class FileAccessTemporaryFailure : public TempDirTest, public ::testing::WithParamInterface<TemporaryFailureCase>
{
};

TEST_P(FileAccessTemporaryFailure, FailsOrWritesInPlaceAndNeverLosesTheOldFile)
{
  const TemporaryFailureCase& c = GetParam();
  const fs::path logDir = mDir / "log";
  fs::create_directories(logDir);
  const fs::path folder = mDir / "data";
  fs::create_directories(folder);
  const fs::path file = folder / "patch.onp";
  // 20000 old bytes against 100000 new ones, so a partly written file would show as neither text.
  const std::string oldText = Bytes(20000, 'o');
  const std::string newText = Bytes(100000, 'n');
  if (c.fileExists)
    WriteText(file, oldText);
  ScopedEnv env;
  env.Set("TEMP", logDir.c_str());
  Logger::Instance().ResetForTesting();
  std::string err;
  bool ok = false;
  {
    // The fault lasts only for this one write, and it must have refused at least one attempt.
    test::TemporaryFileFault fault(c.error);
    ok = WriteBytesToFile(file, newText.data(), newText.size(), err);
    EXPECT_GE(fault.Refused(), 1);
  }
  Logger::Instance().ResetForTesting();
  EXPECT_EQ(ok, c.written);
  if (c.written)
  {
    EXPECT_EQ(ReadText(file), newText);
    EXPECT_NE(ReadText(logDir / "ondrel.log").find("writing in place: " + file.string()), std::string::npos);
  }
  else
  {
    EXPECT_EQ(err, "Failed to open file for writing: " + file.string());
    // On failure an old file keeps every byte, and a file that did not exist is still absent.
    EXPECT_EQ(c.fileExists ? ReadText(file) : std::string(), c.fileExists ? oldText : std::string());
    EXPECT_EQ(fs::exists(file), c.fileExists);
  }
  // One entry when a file existed and none otherwise: no temporary file in either case.
  EXPECT_EQ(EntriesIn(folder), c.fileExists ? 1 : 0);
}

// Only EACCES and EPERM with an existing file lead to writing in place. EACCES with no file fails,
// since there is nothing to write into; every other error fails outright.
INSTANTIATE_TEST_SUITE_P(Errors, FileAccessTemporaryFailure,
                         ::testing::Values(TemporaryFailureCase{"DiskFull", ENOSPC, true, false},
                                           TemporaryFailureCase{"QuotaExceeded", EDQUOT, true, false},
                                           TemporaryFailureCase{"InputOutputError", EIO, true, false},
                                           TemporaryFailureCase{"TooManyOpenFiles", EMFILE, true, false},
                                           TemporaryFailureCase{"ReadOnlyFileSystem", EROFS, true, false},
                                           TemporaryFailureCase{"FolderRefusesNewFiles", EACCES, true, true},
                                           TemporaryFailureCase{"FolderNotPermitted", EPERM, true, true},
                                           TemporaryFailureCase{"FolderRefusesAndNoFileYet", EACCES, false, false}),
                         [](const ::testing::TestParamInfo<TemporaryFailureCase>& info)
                         { return std::string(info.param.name); });

// The same failures made for real, each in a child process: a file size
// limit (its signal left at the default action, as a host may leave it: a
// write past the limit would end the child), a file system without free
// inodes or without free space (a small tmpfs in a mount namespace of the
// child's own; skipped where none can be made), and a folder that refuses
// new files (the child then runs as "nobody", because the superuser may
// create files anywhere).
struct RealFailureCase
{
  // Sizes of the old and new content, whether the folder refuses new files, an optional
  // RLIMIT_FSIZE and tmpfs mount options, and the outcome expected.
  const char* name;
  size_t oldSize;
  size_t newSize;
  bool readOnlyFolder;
  long fileSizeLimit;       // 0: none
  const char* tmpfsOptions; // nullptr: no tmpfs
  bool written;
  const char* error = nullptr; // the error text's prefix when not written
  bool oldFile = true;
};

class FileAccessRealFailure : public TempDirTest, public ::testing::WithParamInterface<RealFailureCase>
{
};

TEST_P(FileAccessRealFailure, LeavesTheOldFileWholeOrWritesTheNewOne)
{
  const RealFailureCase& c = GetParam();
  // Exit codes tell the parent which check failed in the child. kSkip marks a tmpfs that could not
  // be set up.
  enum Exit
  {
    kOk = 0,
    kResult = 1,
    kContent = 2,
    kStray = 3,
    kSetup = 4,
    kNoPrivileges = 5,
    kMessage = 6,
    kSkip = 77
  };
  const fs::path logDir = mDir / "log";
  const fs::path folder = mDir / "data";
  fs::create_directories(logDir);
  fs::create_directories(folder);
  ::chmod(mDir.c_str(), 0755);
  ::chmod(logDir.c_str(), 0777);
  // Skips only when a superuser would have to switch users and the folder cannot be reached by
  // another user.
  if (c.readOnlyFolder && ::geteuid() == 0 && !ReachableByOthers(mDir))
    GTEST_SKIP() << "the temporary folder is not reachable for another user";

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0)
  {
    if (c.tmpfsOptions)
    {
      // A private mount namespace, with / made recursively private, keeps the tmpfs over the data
      // folder from showing outside the child. Any failure skips the case.
      if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("tmpfs", folder.c_str(), "tmpfs", 0, c.tmpfsOptions) != 0)
        ::_exit(kSkip);
    }
    const fs::path file = folder / "settings.json";
    const std::string oldText = Bytes(c.oldSize, 'o');
    const std::string newText = Bytes(c.newSize, 'n');
    if (c.oldFile)
    {
      {
        std::ofstream out(file, std::ios::binary);
        out << oldText;
        // A failed flush means the old file could not be laid down, which is a setup failure, not
        // a result.
        if (!out.flush())
          ::_exit(kSetup);
      }
      ::chmod(file.c_str(), 0666);
    }
    ::chmod(folder.c_str(), c.readOnlyFolder ? 0555 : 0777);
    // The switch comes after the old file was made and opened to all with 0666, so the other user
    // can still write into it.
    if (c.readOnlyFolder && ::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(kNoPrivileges);
    setenv("TEMP", logDir.c_str(), 1);
    Logger::Instance().ResetForTesting();
    if (c.fileSizeLimit > 0)
    {
      // SIGXFSZ is left at its default, so a write past the limit would kill the child, and the
      // parent would report the signal.
      std::signal(SIGXFSZ, SIG_DFL);
      // Soft and hard limits are both set to the case's byte count.
      const struct rlimit limit = {static_cast<rlim_t>(c.fileSizeLimit), static_cast<rlim_t>(c.fileSizeLimit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        ::_exit(kSetup);
    }
    std::string err;
    const bool ok = WriteBytesToFile(file, newText.data(), newText.size(), err);
    if (ok != c.written)
      ::_exit(kResult);
    if (!c.written && c.error && err != c.error + file.string())
      ::_exit(kMessage);
    // The file must hold the whole new text if written, else the whole old text, else be absent
    // and read as empty.
    if (ReadText(file) != (c.written   ? newText
                           : c.oldFile ? oldText
                                       : std::string()) ||
        fs::exists(file) != (c.written || c.oldFile))
      ::_exit(kContent);
    if (EntriesIn(folder) != (c.written || c.oldFile ? 1 : 0))
      ::_exit(kStray);
    ::_exit(kOk);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(folder.c_str(), 0755);
  // A child ended by a signal, such as SIGXFSZ, fails here with that signal's number.
  ASSERT_TRUE(WIFEXITED(status)) << "the child died with signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == kSkip)
    GTEST_SKIP() << "no mount namespace with a tmpfs can be made here";
  EXPECT_NE(WEXITSTATUS(status), kSetup) << "could not set up the files or the limit";
  EXPECT_NE(WEXITSTATUS(status), kNoPrivileges) << "could not drop privileges";
  EXPECT_NE(WEXITSTATUS(status), kResult) << "the write " << (c.written ? "failed" : "claimed success");
  EXPECT_NE(WEXITSTATUS(status), kMessage) << "the error text is not the one expected";
  EXPECT_NE(WEXITSTATUS(status), kContent) << "the file holds neither the whole old nor the whole new content";
  EXPECT_NE(WEXITSTATUS(status), kStray) << "a temporary file was left behind";
  EXPECT_EQ(WEXITSTATUS(status), kOk);
}

// With a 2048-byte limit, 100000 and 10000 new bytes fail, but exactly 2048 is written.
// nr_inodes=2 and size=64k make opening or writing the temporary file fail. With room, a read-only
// folder gets 30000 or 5000 bytes written in place.
INSTANTIATE_TEST_SUITE_P(
    Failures, FileAccessRealFailure,
    ::testing::Values(
        RealFailureCase{"FileSizeLimit", 20000, 100000, false, 2048, nullptr, false, kBeyondLimit},
        RealFailureCase{"FileSizeLimitForANewFile", 0, 100000, false, 2048, nullptr, false, kBeyondLimit, false},
        RealFailureCase{"FileSizeLimitReachedExactly", 20000, 2048, false, 2048, nullptr, true},
        RealFailureCase{"FileSizeLimitInAReadOnlyFolder", 20000, 100000, true, 2048, nullptr, false, kBeyondLimit},
        RealFailureCase{"FileSizeLimitShrinkingInAReadOnlyFolder", 20000, 10000, true, 2048, nullptr, false,
                        kBeyondLimit},
        RealFailureCase{"NoFreeInodes", 20000, 100000, false, 0, "size=1m,nr_inodes=2", false,
                        "Failed to open file for writing: "},
        RealFailureCase{"DiskFull", 20000, 100000, false, 0, "size=64k", false, "Failed to write file: "},
        RealFailureCase{"DiskFullInAReadOnlyFolder", 20000, 100000, true, 0, "size=64k", false,
                        "Failed to write file: "},
        RealFailureCase{"ReadOnlyFolderWithRoom", 20000, 30000, true, 0, "size=1m", true},
        RealFailureCase{"ReadOnlyFolderShrinking", 20000, 5000, true, 0, nullptr, true}),
    [](const ::testing::TestParamInfo<RealFailureCase>& info) { return std::string(info.param.name); });

// Descriptors of regular files that callers fill themselves (the factory
// presets): a write that would take the file past the limit is not begun,
// from the current offset and for a descriptor that appends alike, and a
// write up to the limit itself is made.
TEST_F(FileAccessTest, ADescriptorIsNotWrittenPastTheFileSizeLimit)
{
  const fs::path file = mDir / "preset.onp";
  const std::string text = Bytes(3000, 'p');
  // Within a 2048-byte limit, 1000 bytes go in first. A further 1049 would reach 2049, so both the
  // plain and the appending descriptor must refuse with EFBIG. A further 1048 reaches exactly 2048
  // and is accepted. Return codes 10 to 13 name the step that failed.
  const int code = test::RunUnderFileSizeLimit(
      2048,
      [&]
      {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || !WriteAllToDescriptor(fd, text.data(), 1000))
          return 10;
        if (WriteAllToDescriptor(fd, text.data(), 1049) || errno != EFBIG)
          return 11;
        const int appending = ::open(file.c_str(), O_WRONLY | O_APPEND);
        if (appending < 0 || WriteAllToDescriptor(appending, text.data(), 1049) || errno != EFBIG)
          return 12;
        if (!WriteAllToDescriptor(fd, text.data(), 1048))
          return 13;
        return 0;
      });
  // A code of 128 plus the signal number means the process was ended by SIGXFSZ.
  EXPECT_NE(code, 128 + SIGXFSZ) << "the write went past the limit and its signal ended the process";
  EXPECT_EQ(code, 0);
  // The file holds the first 1000 bytes followed by the first 1048 bytes, 2048 bytes in all.
  EXPECT_EQ(ReadText(file), text.substr(0, 1000) + text.substr(0, 1048));
}

// Nothing but a regular file is ever replaced: a device, a FIFO, a socket or
// a folder at the path, or at the end of a link there, is refused, written
// neither over nor into, and left as it was, with no temporary file beside it.
class FileAccessNonRegularTarget : public TempDirTest, public ::testing::WithParamInterface<test::NodeCase>
{
};

TEST_P(FileAccessNonRegularTarget, IsRefusedAndLeftAsItWas)
{
  const fs::path folder = mDir / "settings";
  const fs::path at = folder / "settings.ini";
  std::string why;
  // The node may end up at the end of a link at `at`, so `node` can differ from `at`. Cases this
  // system cannot make are skipped with the reason.
  const std::optional<fs::path> node = test::MakeNode(GetParam(), at, why);
  if (!node)
    GTEST_SKIP() << why;
  const auto atBefore = test::IdentityOf(at);
  const auto nodeBefore = test::IdentityOf(*node);
  const int entries = EntriesIn(folder);
  const std::string text = Bytes(4096, 's');
  std::string err;
  EXPECT_FALSE(WriteBytesToFile(at, text.data(), text.size(), err));
  // A folder fails at the open; every other node gets "Not a regular file: ". Either way the text
  // names the node, not the link.
  EXPECT_EQ(err,
            (GetParam().kind == test::NodeKind::Folder ? "Failed to open file for writing: " : "Not a regular file: ") +
                node->string());
  // The identities before and after must match, so neither the path nor the node was replaced or
  // written into.
  EXPECT_EQ(test::IdentityOf(at), atBefore);
  EXPECT_EQ(test::IdentityOf(*node), nodeBefore);
  EXPECT_EQ(EntriesIn(folder), entries);
}

INSTANTIATE_TEST_SUITE_P(Nodes, FileAccessNonRegularTarget, ::testing::ValuesIn(test::NonRegularNodes()),
                         [](const ::testing::TestParamInfo<test::NodeCase>& info)
                         { return std::string(info.param.name); });

// A file nobody may write (mode 0444, the superuser included) and a file of
// another user that this user may not write are refused, not replaced: a
// rename in a writable folder would replace either.
struct ProtectedFileCase
{
  // The file's mode, whether it belongs to 65534, and whether the child writes as 65534.
  const char* name;
  mode_t mode;
  bool ownedByNobody;
  bool writeAsNobody;
};

class FileAccessProtectedFile : public TempDirTest, public ::testing::WithParamInterface<ProtectedFileCase>
{
};

TEST_P(FileAccessProtectedFile, IsRefusedAndKeepsItsContentAndOwner)
{
  const ProtectedFileCase& c = GetParam();
  if ((c.ownedByNobody || c.writeAsNobody) && ::geteuid() != 0)
    GTEST_SKIP() << "needs the superuser to give files away and to change users";
  if (c.writeAsNobody && !ReachableByOthers(mDir))
    GTEST_SKIP() << "the temporary folder is not reachable for another user";
  const fs::path folder = mDir / "shared";
  fs::create_directories(folder);
  ::chmod(mDir.c_str(), 0755);
  ::chmod(folder.c_str(), 0777); // anyone may make new files here
  const fs::path file = folder / "map.odm";
  WriteText(file, "old");
  if (c.ownedByNobody)
  {
    ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
  }
  ::chmod(file.c_str(), c.mode);
  struct stat before;
  ASSERT_EQ(::stat(file.c_str(), &before), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0)
  {
    if (c.writeAsNobody && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(3);
    std::string err;
    const bool ok = WriteBytesToFile(file, "new", 3, err);
    ::_exit(ok ? 1 : (err == "File is read-only: " + file.string() ? 0 : 2));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 1) << "the protected file was replaced";
  EXPECT_NE(WEXITSTATUS(status), 2) << "refused with another error text";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct stat after;
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(ReadText(file), "old");
  // The same inode and owner show the file was not replaced by a new one.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(EntriesIn(folder), 1);
}

// Mode 0444 must be refused even for a superuser, and also for its own owner. A 0644 file of
// another user must be refused when written as 65534.
INSTANTIATE_TEST_SUITE_P(Files, FileAccessProtectedFile,
                         ::testing::Values(ProtectedFileCase{"ReadOnlyForEveryone", 0444, false, false},
                                           ProtectedFileCase{"ReadOnlyOwnedByTheWriter", 0444, true, true},
                                           ProtectedFileCase{"AnotherUsersFile", 0644, false, true}),
                         [](const ::testing::TestParamInfo<ProtectedFileCase>& info)
                         { return std::string(info.param.name); });

// A superuser rewrites a file of 65534 with mode 0640; owner, group and mode must all survive the
// replacement.
TEST_F(FileAccessTest, AUsersFileSavedByTheSuperuserStaysTheUsers)
{
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs the superuser";
  const fs::path file = mDir / "preferences.json";
  WriteText(file, "{}");
  ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
  ::chmod(file.c_str(), 0640);
  std::string err;
  ASSERT_TRUE(WriteJsonToFile(file, nlohmann::json{{"lang", "en"}}, err)) << err;
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadText(file), "{\n  \"lang\": \"en\"\n}\n");
}

// A file far larger than anything the program reads (here a sparse terabyte,
// which costs no disk) is refused by its size before anything is allocated;
// a file nested deeper than the parser's limit is refused with its own text.
TEST_F(FileAccessTest, AHugeFileIsRefusedByItsSizeAndADeepOneByItsNesting)
{
  const fs::path huge = mDir / "huge.json";
  {
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // 1 << 40 bytes, one TiB, made sparse by ftruncate, so it uses almost no disk.
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 40), 0);
    ::close(fd);
  }
  std::vector<uint8_t> bytes;
  nlohmann::json j;
  std::string err;
  EXPECT_FALSE(ReadFileBytes(huge, bytes, err));
  EXPECT_EQ(err, "File too large: " + huge.string());
  err.clear();
  EXPECT_FALSE(ReadJsonFile(huge, j, err));
  EXPECT_EQ(err, "File too large: " + huge.string());

  const fs::path small = mDir / "small.bin";
  WriteText(small, "0123456789");
  // The optional limit is inclusive: a 10-byte file fails under 9 and passes under 10.
  EXPECT_FALSE(ReadFileBytes(small, bytes, err, 9));
  EXPECT_EQ(err, "File too large: " + small.string());
  EXPECT_TRUE(ReadFileBytes(small, bytes, err, 10));

  const fs::path deep = mDir / "deep.json";
  // 200000 nested arrays, far beyond the parser's depth limit. The failed read leaves `j`
  // discarded.
  WriteText(deep, std::string(200000, '[') + std::string(200000, ']'));
  EXPECT_FALSE(ReadJsonFile(deep, j, err));
  EXPECT_EQ(err, "JSON nested too deeply: " + deep.string());
  EXPECT_TRUE(j.is_discarded());
}

// What WriteJsonToFile writes, ReadJsonFile reads back, both with their
// default limit: the file text (indented, which for a nested value is many
// times the compact text) may be exactly the limit; one byte more is refused
// before anything is touched, and the old file stays.
struct ReadBackCase
{
  // `depth` wraps the members in that many objects; `numbers` adds a zero-filled array beside the
  // padding.
  const char* name;
  int depth;    // objects around the members
  bool numbers; // an array of small numbers beside the padding text
};

// An object `depth` levels deep whose file text is exactly `fileBytes`:
// {"a": {"a": ... {"numbers": [0, 0, ...], "pad": "xxx"}}}.
nlohmann::json ValueOfFileSize(const ReadBackCase& c, size_t fileBytes)
{
  // Builds the innermost object, then wraps it `depth` times under "a". Indentation grows with
  // each level.
  const auto make = [&](size_t count, size_t pad)
  {
    nlohmann::json inner = {{"pad", std::string(pad, 'x')}};
    if (c.numbers)
      inner["numbers"] = std::vector<int>(count, 0);
    for (int i = 0; i < c.depth; ++i)
      inner = nlohmann::json{{"a", std::move(inner)}};
    return inner;
  };
  // Each extra number adds one indented line of fixed length, so count = 1 + (fileBytes - one) /
  // perNumber fills as much as fits. The padding of 'x' characters, one byte each, then makes up
  // the exact remainder over `bare`.
  size_t count = 0;
  if (c.numbers)
  {
    // Each further number adds one line of the same length.
    const size_t one = JsonFileText(make(1, 0)).size();
    const size_t perNumber = JsonFileText(make(2, 0)).size() - one;
    count = 1 + (fileBytes - one) / perNumber;
  }
  const size_t bare = JsonFileText(make(count, 0)).size();
  return make(count, fileBytes - bare);
}

class JsonReadBack : public TempDirTest, public ::testing::WithParamInterface<ReadBackCase>
{
};

TEST_P(JsonReadBack, WhatIsWrittenIsReadBackAndWhatIsNotReadIsNotWritten)
{
  const fs::path p = mDir / "preferences.json";
  WriteText(p, "{\"lang\": \"ja\"}\n");

  // One byte over the limit must be refused before the old file is touched. The error text states
  // the limit as 1048576.
  const nlohmann::json over = ValueOfFileSize(GetParam(), kMaxSettingsFileBytes + 1);
  ASSERT_EQ(JsonFileText(over).size(), kMaxSettingsFileBytes + 1);
  std::string err;
  EXPECT_FALSE(WriteJsonToFile(p, over, err));
  EXPECT_EQ(err, "File too large to be read back (more than 1048576 bytes): " + p.string());
  EXPECT_EQ(ReadText(p), "{\"lang\": \"ja\"}\n");
  // Only preferences.json remains: the refused write left no file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(mDir), fs::directory_iterator()), 1) << "a file was left beside it";

  // Exactly at the limit it writes, reads back under the default limit, and compares equal.
  const nlohmann::json at = ValueOfFileSize(GetParam(), kMaxSettingsFileBytes);
  ASSERT_EQ(JsonFileText(at).size(), kMaxSettingsFileBytes);
  ASSERT_TRUE(WriteJsonToFile(p, at, err)) << err;
  nlohmann::json back;
  ASSERT_TRUE(ReadJsonFile(p, back, err)) << err;
  EXPECT_EQ(back, at);
}

// Flat text, flat numbers, and numbers 200 objects deep, where indentation makes up most of the
// file.
INSTANTIATE_TEST_SUITE_P(Values, JsonReadBack,
                         ::testing::Values(ReadBackCase{"FlatText", 0, false}, ReadBackCase{"FlatNumbers", 0, true},
                                           ReadBackCase{"TwoHundredDeepNumbers", 200, true}),
                         [](const ::testing::TestParamInfo<ReadBackCase>& info)
                         { return test::CaseName(info.param.name); });
