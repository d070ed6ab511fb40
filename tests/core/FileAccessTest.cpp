#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/FileAccess.h"
#include "core/Logger.h"
#include "core/UserFolders.h"

namespace fs = std::filesystem;
using namespace odl;

namespace
{
std::string ReadText(const fs::path& p)
{
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteText(const fs::path& p, const std::string& text)
{
  std::ofstream out(p, std::ios::binary);
  out << text;
}

class TempDirTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    mDir = fs::temp_directory_path() / ("odl-files-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(mDir);
    fs::create_directories(mDir);
  }
  void TearDown() override
  {
    std::error_code ec;
    fs::remove_all(mDir, ec);
  }
  fs::path mDir;
};

// Sets environment variables for one test and restores them after.
class ScopedEnv
{
public:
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
  ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
  std::vector<uint8_t> bytes;
  std::string err;
  EXPECT_FALSE(ReadFileBytes(p, bytes, err));
  EXPECT_EQ(err, "Failed to open file: " + p.string());
}

TEST_F(FileAccessTest, WritingCreatesTheWholeFolderTreeAndLeavesNoTemporaryFile)
{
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
                                                             fs::create_symlink("../dotfiles/preferences.json",
                                                                                d / "config" / "preferences.json");
                                                             return std::make_pair(d / "config" / "preferences.json",
                                                                                   d / "dotfiles" / "preferences.json");
                                                           }},
                                           LinkedWriteCase{"ChainOfTwoLinks",
                                                           [](const fs::path& d)
                                                           {
                                                             WriteText(d / "real.json", "old");
                                                             fs::create_symlink(d / "real.json", d / "middle.json");
                                                             fs::create_symlink("middle.json", d / "first.json");
                                                             return std::make_pair(d / "first.json", d / "real.json");
                                                           }},
                                           LinkedWriteCase{"DanglingLinkCreatesItsTarget",
                                                           [](const fs::path& d)
                                                           {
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
  for (fs::path p = mDir.parent_path(); p != p.parent_path(); p = p.parent_path())
  {
    struct stat st;
    if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
      GTEST_SKIP() << "the temporary folder is not reachable for another user";
  }

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0)
  {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(3);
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
  EXPECT_NE(ReadText(logDir / "ondrel.log").find("writing in place: " + file.string()), std::string::npos);
  int entries = 0;
  for (auto& e : fs::directory_iterator(folder))
  {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(FileAccessTest, RewritingReplacesTheWholeOldContent)
{
  const fs::path p = mDir / "map.odm";
  std::string err;
  ASSERT_TRUE(WriteBytesToFile(p, "a much longer first content", 27, err));
  ASSERT_TRUE(WriteBytesToFile(p, "short", 5, err));
  EXPECT_EQ(ReadText(p), "short");
  ASSERT_TRUE(WriteBytesToFile(p, nullptr, 0, err));
  EXPECT_EQ(ReadText(p), "");
}

TEST_F(FileAccessTest, TheLongestFileNamesCanBeWrittenAndAFilesModeIsKept)
{
  const fs::path longName = mDir / std::string(250, 'n');
  std::string err;
  ASSERT_TRUE(WriteBytesToFile(longName, "x", 1, err)) << err;
  EXPECT_EQ(ReadText(longName), "x");

  const fs::path priv = mDir / "private.json";
  WriteText(priv, "{}");
  fs::permissions(priv, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(WriteJsonToFile(priv, nlohmann::json::object(), err));
  EXPECT_EQ(fs::status(priv).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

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
  EXPECT_EQ(ReadText(p), "{\n  \"a\": 1,\n  \"name\": \"Caf\xC3\xA9\"\n}\n");
}

TEST_F(FileAccessTest, InvalidUtf8InFileNamesNeverThrows)
{
  const std::string badName = std::string("bad\xFF\xFEname.json");
  const fs::path p = mDir / badName;
  nlohmann::json j = {{"file", p.string()}};
  std::string err;
  ASSERT_NO_THROW(EXPECT_TRUE(WriteJsonToFile(p, j, err)));
  nlohmann::json back;
  ASSERT_TRUE(ReadJsonFile(p, back, err));
  EXPECT_NE(back["file"].get<std::string>().find("\xEF\xBF\xBD"), std::string::npos);
  std::vector<uint8_t> none;
  EXPECT_FALSE(ReadFileBytes(mDir / ("missing\xFF"), none, err));
  EXPECT_EQ(err, "Failed to open file: " + (mDir / "missing").string() + "\xEF\xBF\xBD");
}

TEST_F(UserFoldersTest, SettingsFolderFollowsXdgConfigHomeOnlyWhenAbsolute)
{
  ScopedEnv env;
  env.Set("HOME", mDir.c_str());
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
  EXPECT_EQ(DocumentsFolder(), mDir / "Documents");
  fs::create_directories(mDir / ".config");
  WriteText(mDir / ".config" / "user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(DocumentsFolder(), mDir / "Dokumente");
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
  env.Set("HOME", "not-absolute");
  env.Set("XDG_CONFIG_HOME", nullptr);
  const fs::path p = UserDataFolder();
  EXPECT_TRUE(p.is_absolute());
  EXPECT_TRUE(p == fs::current_path() || p.filename() == "Ondrel");
}
