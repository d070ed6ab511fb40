/*
 * Tests the preset library's path and listing functions against a temporary home and its library
 * root. Two parameter tables drive path resolution and the splitting of a large listing into
 * script-sized pieces. The fixture tests write real patch files and check scanning, sorting, Whole
 * flags, entries inside and outside the root and the message that ends with the built-in Init
 * entry. A last test covers file names, extensions and embedded tone references.
 */
#include <filesystem>

#include "DocumentTestSupport.h"
#include "core/OperationReply.h"
#include "documents/PresetLibrary.h"
#include "tests/support/CaseName.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace odl::test
{
namespace
{

struct PathCase
{
  std::string text;
  bool accepted;
  const char* resolved; // relative to the root when accepted
};

class ResolveLibraryPathTable : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(ResolveLibraryPathTable, StaysInsideTheRoot)
{
  const fs::path root = "/home/u/Documents/Ondrel";
  // Preset to a sentinel, so that a rejected path also shows ResolveLibraryPath left its output
  // alone.
  fs::path out = "/untouched";
  EXPECT_EQ(ResolveLibraryPath(GetParam().text, root, out), GetParam().accepted);
  if (GetParam().accepted)
    EXPECT_EQ(out, root / GetParam().resolved);
  else
    EXPECT_EQ(out, "/untouched");
}

// Absolute, drive and share paths, any `..` segment (even a/../x.onp, which would stay inside),
// bare "." and "..", and text with a NUL are refused. The `s` suffix keeps the NUL and what
// follows it in the string. Backslashes count as separators, `.` segments drop out, and
// "builtin:init" is simply joined to the root.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveLibraryPathTable,
    ::testing::Values(PathCase{"", false, ""}, PathCase{"/etc/passwd", false, ""}, PathCase{"../x.onp", false, ""},
                      PathCase{"a/../../x.onp", false, ""}, PathCase{"a\\..\\..\\x.onp", false, ""},
                      PathCase{"a/../x.onp", false, ""}, PathCase{"C:\\Users\\x.onp", false, ""},
                      PathCase{"\\\\server\\share\\x.onp", false, ""}, PathCase{"Bass/x.onp\0/../../etc"s, false, ""},
                      PathCase{"x\0.onp"s, false, ""}, PathCase{"..", false, ""}, PathCase{".", false, ""},
                      PathCase{"Bass/Deep Sub.onp", true, "Bass/Deep Sub.onp"},
                      PathCase{"Bass\\Deep Sub.onp", true, "Bass/Deep Sub.onp"},
                      PathCase{"./Bass/x.onp", true, "Bass/x.onp"}, PathCase{"a/./b.onp", true, "a/b.onp"},
                      PathCase{"builtin:init", true, "builtin:init"}),
    [](const auto& info)
    {
      const auto& c = info.param;
      // Test names may hold only letters, digits and underscores, which raw path text with
      // slashes, dots and NULs is not.
      return odl::test::SpelledName(c.text);
    });

class PresetLibraryTest : public TempHome
{
protected:
  // std::to_string writes six decimals, so a key mode of 1.0 / 6.0 lands in the file as 0.166667.
  void Patch(const std::string& rel, double keyMode)
  {
    WriteText(root / rel, "{\"format\":\"com.ondrel.patch\",\"kind\":\"patch\",\"patch\":{\"params\":"
                          "{\"patch.keyMode\":" +
                              std::to_string(keyMode) + "}}}");
  }

  std::vector<std::string> Paths(const nlohmann::json& list)
  {
    std::vector<std::string> out;
    for (const auto& e : list)
      out.push_back(e["path"]);
    return out;
  }
};

TEST_F(PresetLibraryTest, ListingIsSortedWithWholeFlags)
{
  Patch("b.onp", 0.1);
  Patch("B.onp", 0.2);
  Patch("a/z.ONP", 0.0);
  Patch("a1.odlp", 1.0);
  Patch("zz.onp", 1.0 / 6.0);
  WriteText(root / "a/notes.txt", "x");
  WriteText(root / ".onp", "{}");
  WriteText(root / "c.onp", "not json");
  fs::create_directories(root / "folder.onp");

  const nlohmann::json list = ScanPresetLibrary(root);
  // Order is by bytes: "B" sorts before "a", and "a/z.ONP" sorts before "a1.odlp" because '/' is
  // below '1'. The text file, the stemless ".onp" and the folder named folder.onp are left out,
  // while c.onp, which is not JSON, is still listed.
  EXPECT_EQ(Paths(list), (std::vector<std::string>{"B.onp", "a/z.ONP", "a1.odlp", "b.onp", "c.onp", "zz.onp"}));
  std::map<std::string, bool> whole;
  for (const auto& e : list)
    whole[e["path"]] = e["isWhole"];
  // Key modes 0.0 and 0.1 read as Whole; 0.2, 1.0, 0.166667 and an unreadable file do not.
  EXPECT_TRUE(whole["b.onp"]);
  EXPECT_FALSE(whole["B.onp"]);
  EXPECT_TRUE(whole["a/z.ONP"]);
  EXPECT_FALSE(whole["a1.odlp"]);
  EXPECT_FALSE(whole["zz.onp"]); // 1/6 itself is not "Whole"
  EXPECT_FALSE(whole["c.onp"]);
  // Entry 1 is a/z.ONP: its name drops the extension whatever its case, and an entry inside the
  // root has no isExternal key.
  EXPECT_EQ(list[1]["name"], "z");
  EXPECT_FALSE(list[1].contains("isExternal"));
}

TEST_F(PresetLibraryTest, MessageEndsWithTheBuiltInPatch)
{
  fs::create_directories(root);
  nlohmann::json msg = BuildPresetLibraryMessage(root);
  ASSERT_EQ(msg["patches"].size(), 1u);
  EXPECT_EQ(msg["patches"][0], nlohmann::json({{"name", "Init"}, {"path", "builtin:init"}, {"isBuiltin", true}}));

  Patch("zzz/after.onp", 0);
  // A real file whose name begins with "builtin:" is sorted with the scanned files. The built-in
  // Init entry is still appended last rather than sorted in.
  Patch("builtin:zzz.onp", 0); // sorts after "builtin:init"
  msg = BuildPresetLibraryMessage(root);
  EXPECT_EQ(Paths(msg["patches"]), (std::vector<std::string>{"builtin:zzz.onp", "zzz/after.onp", "builtin:init"}));
  EXPECT_EQ(msg["presetRoot"], root.string());

  // A root that does not exist still yields a listing holding only Init.
  EXPECT_EQ(BuildPresetLibraryMessage(home / "missing")["patches"].size(), 1u);
}

TEST_F(PresetLibraryTest, LinksToFoldersAreNotFollowedAndBrokenLinksIgnored)
{
  Patch("real/a.onp", 0);
  const fs::path outside = home / "outside";
  fs::create_directories(outside);
  WriteText(outside / "o.onp", "{}");
  fs::create_directory_symlink(outside, root / "linked");
  fs::create_symlink(home / "nowhere.onp", root / "broken.onp");
  EXPECT_EQ(Paths(ScanPresetLibrary(root)), (std::vector<std::string>{"real/a.onp"}));
}

TEST_F(PresetLibraryTest, EntriesInsideAndOutside)
{
  fs::create_directories(root);
  const nlohmann::json inside = MakeLibraryEntry(root / "Bass" / "Deep Sub.onp", root);
  EXPECT_EQ(inside, nlohmann::json({{"name", "Deep Sub"}, {"path", "Bass/Deep Sub.onp"}}));
  const fs::path elsewhere = home / "elsewhere" / "x.onp";
  const nlohmann::json outside = MakeLibraryEntry(elsewhere, root);
  // An entry outside the root keeps its absolute path and is marked external. ResolveLibraryPath
  // refuses that path, so the entry cannot be turned back into a library file.
  EXPECT_EQ(outside["path"], elsewhere.string());
  EXPECT_EQ(outside["isExternal"], true);
  fs::path out;
  EXPECT_FALSE(ResolveLibraryPath(outside["path"], root, out));

  fs::path rel;
  // The check is lexical: the root itself is not under the root, and root/a/../b.onp normalises to
  // b.onp inside it.
  EXPECT_FALSE(RelativePathUnder(root, root, rel));
  EXPECT_FALSE(RelativePathUnder(root / ".." / "x.onp", root, rel));
  EXPECT_TRUE(RelativePathUnder(root / "a" / ".." / "b.onp", root, rel));
  EXPECT_EQ(rel, "b.onp");
}

// A listing of `count` entries whose paths are `pathLength` characters long,
// with one entry of `hugeLength` characters at `hugeAt` when hugeLength > 0.
nlohmann::json Listing(size_t count, size_t pathLength, size_t hugeAt = 0, size_t hugeLength = 0)
{
  nlohmann::json patches = nlohmann::json::array();
  for (size_t i = 0; i < count; ++i)
  {
    std::string path = "Bank/" + std::to_string(i) + ".onp";
    const size_t length = hugeLength > 0 && i == hugeAt ? hugeLength : pathLength;
    // Pads the front with 'x' up to the wanted length. For example "Bank/5.onp" (10 characters) at
    // length 40 gets 30 x's; a path already longer is left as is.
    path.insert(0, length > path.size() ? length - path.size() : 0, 'x');
    patches.push_back({{"isWhole", i % 3 == 0}, {"name", std::to_string(i)}, {"path", path}});
  }
  return {{"presetRoot", "/home/u/Documents/Ondrel"}, {"patches", patches}};
}

struct SplitCase
{
  const char* name;
  size_t count, pathLength, limit;
  size_t hugeAt, hugeLength;
  size_t pieces; // 1 means the message itself
};

class SplitPresetLibraryTable : public ::testing::TestWithParam<SplitCase>
{
};

// Every piece fits its script call and is as full as it can be; the pieces
// are numbered in order, each names the root, and their entries joined are
// the listing's, less only an entry no piece could carry.
TEST_P(SplitPresetLibraryTable, PiecesFitAndJoinToTheListing)
{
  const SplitCase& c = GetParam();
  const nlohmann::json message = Listing(c.count, c.pathLength, c.hugeAt, c.hugeLength);
  // A limit of 0 leaves the message whole, as the NoLimit case expects.
  const std::vector<nlohmann::json> pieces = SplitPresetLibraryMessage(message, c.limit);
  ASSERT_EQ(pieces.size(), c.pieces);
  if (c.pieces == 1)
  {
    EXPECT_EQ(pieces[0], message);
    return;
  }
  // Measures a piece as the tagged script call would carry it, from its serialised JSON size.
  const auto scriptLength = [](const nlohmann::json& j)
  { return TaggedMessageScriptLength(kMsgTagPresetLibrary, SerializeJsonForUI(j).size()); };
  nlohmann::json joined = nlohmann::json::array();
  for (size_t k = 0; k < pieces.size(); ++k)
  {
    const nlohmann::json& piece = pieces[k];
    EXPECT_EQ(piece["part"], k);
    EXPECT_EQ(piece["parts"], pieces.size());
    EXPECT_EQ(piece["presetRoot"], message["presetRoot"]);
    EXPECT_LE(scriptLength(piece), c.limit) << "piece " << k;
    ASSERT_FALSE(piece["patches"].empty()) << "piece " << k;
    if (k + 1 < pieces.size())
    {
      // Each piece is checked to be full: adding the next piece's first entry must push it over
      // the limit.
      nlohmann::json fuller = piece;
      fuller["patches"].push_back(pieces[k + 1]["patches"][0]);
      EXPECT_GT(scriptLength(fuller), c.limit) << "piece " << k << " could have taken one more entry";
    }
    for (const auto& e : piece["patches"])
      joined.push_back(e);
  }
  nlohmann::json expected = message["patches"];
  // The one entry longer than any piece could carry is the only one missing from the joined
  // pieces.
  if (c.hugeLength > 0)
    expected.erase(c.hugeAt);
  EXPECT_EQ(joined, expected);
}

// Seven 40-character entries under a 400 limit make four pieces. A 2000-character entry under a
// 1000 limit is dropped, and the other 19 entries fill three pieces.
INSTANTIATE_TEST_SUITE_P(Cases, SplitPresetLibraryTable,
                         ::testing::Values(SplitCase{"FitsWhole", 100, 40, 262144, 0, 0, 1},
                                           SplitCase{"NoLimit", 5000, 80, 0, 0, 0, 1},
                                           SplitCase{"TwoEntriesPerPiece", 7, 40, 400, 0, 0, 4},
                                           SplitCase{"FiveThousandEntries", 5000, 80, 262144, 0, 0, 4},
                                           SplitCase{"AnEntryTooLargeForAnyPiece", 20, 40, 1000, 5, 2000, 3}),
                         [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(PresetLibrary, NamesAndReferences)
{
  EXPECT_EQ(FileStemUtf8("/x/Deep Sub.onp"), "Deep Sub");
  EXPECT_EQ(FileStemUtf8("/x/a.b.onp"), "a.b");
  EXPECT_EQ(FileStemUtf8("/x/.onp"), ".onp");
  // A stemless ".onp" is its own name, and a path with no file name falls back to "Init".
  EXPECT_EQ(FileStemUtf8("/x/"), "Init");
  // The extension test ignores case and accepts .onp and .odlp, but not a name that is only the
  // extension.
  EXPECT_TRUE(HasDocumentExtension("a.OnP"));
  EXPECT_TRUE(HasDocumentExtension("a.odlp"));
  EXPECT_FALSE(HasDocumentExtension(".onp"));
  EXPECT_FALSE(HasDocumentExtension("a.ont"));

  const nlohmann::json entry = {{"name", "P"}, {"path", "Bass/P.onp"}};
  // The reference path is "embedded:" plus the entry's path, "#" and the part. Without an entry
  // path, "scratch" stands in for the path, and an empty name falls back to the part's name.
  EXPECT_EQ(MakeToneFileRef("P", entry, "lower"),
            nlohmann::json({{"name", "P"}, {"path", "embedded:Bass/P.onp#lower"}, {"isEmbedded", true}}));
  EXPECT_EQ(MakeToneFileRef("", nlohmann::json::object(), "upper")["path"], "embedded:scratch#upper");
  EXPECT_EQ(MakeToneFileRef("", entry, "upper")["name"], "upper");
}

} // namespace
} // namespace odl::test
