// MIDI map files: saving and loading the controller map through the map-file
// dialog, and the default map that new instrument instances apply.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Mks80LinkHarness.h"
#include "core/MsgTag.h"
#include "support/MidiTestSupport.h"
#include "core/FileDialogs.h"
#include "core/ParamIndex.h"
#include "core/UserFolders.h"

namespace fs = std::filesystem;
using odl::Edition;
using odl::test::LogCapture;
using odl::test::MidiOndrel;
using odl::test::ScopedUserFolders;

namespace
{
// Reads the file in binary mode so the text is compared byte for byte as written, with no
// line-ending translation.
std::string ReadText(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates the missing parent folders first, so a case can write a file into a nested folder that
// does not exist yet. The temporary stream is flushed and closed at the end of this statement.
void WriteText(const fs::path& path, const std::string& text)
{
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Each test gets its own user folders, log capture and instance. `asked` records every dialog
// request in order, so a test can check both what was proposed and how many dialogs were opened.
// The folders and log are declared before `plug`, so they are in place when the instance is made.
class MidiMapFileTest : public ::testing::Test
{
protected:
  // The dialog answers with `path` (empty: cancelled) and records its question.
  void Answer(std::unique_ptr<MidiOndrel>& p, const fs::path& path)
  {
    // Installs a dialog on the given instance that records the request and answers it. `path` is
    // captured by value, so it outlives this call. `this` is captured as well, so the fixture must
    // outlive any instance that uses this dialog.
    p->SetFileDialogs(std::make_unique<odl::FunctionFileDialogs>(
        [this, path](const odl::FileDialogRequest& request, fs::path& chosen)
        {
          // Only the first filter's pattern is kept; an empty filter list is recorded as "".
          asked.push_back({request.save, request.initialFolder, request.fileName,
                           request.filters.empty() ? std::string() : request.filters[0].pattern});
          // An empty answer acts as the user cancelling: the dialog returns false and leaves
          // `chosen` unset.
          if (path.empty())
            return false;
          chosen = path;
          return true;
        }));
  }

  // Returns the latest MidiLearnActionResult, or a null json when none was sent. A comparison then
  // fails plainly instead of reading past an empty list.
  nlohmann::json LastReply(const MidiOndrel& p) const
  {
    const auto replies = p.Json(odl::kMsgTagMidiLearnActionResult);
    return replies.empty() ? nlohmann::json() : replies.back();
  }

  // One recorded dialog request: whether it saves, the folder it starts in, the file name it
  // proposes and its first filter pattern.
  struct Question
  {
    bool save;
    fs::path folder;
    std::string name;
    std::string filter;
  };

  ScopedUserFolders folders;
  LogCapture log;
  std::unique_ptr<MidiOndrel> plug = MidiOndrel::Make();
  std::vector<Question> asked;
};
} // namespace

TEST_F(MidiMapFileTest, SaveThenLoadIntoAnotherInstanceRoundTripsByteForByte)
{
  // The first argument is the parameter index and the second the CC. CC 0 and CC 127 cover both
  // ends of the CC range.
  plug->AssignMidiCc(2, 7);
  plug->AssignMidiCc(10, 0);
  plug->AssignMidiCc(188, 127);
  // The answer has no extension, so the file is expected at "My Map.odm" in the folder below: .odm
  // is appended.
  const fs::path first = folders.Root() / "maps" / "My Map";
  Answer(plug, first);
  plug->SaveMidiMapFileAs();
  // Exactly one dialog was opened for the save.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].save);
  // The save dialog proposes MidiMap.odm, filters on *.odm and starts in the user's documents
  // folder.
  EXPECT_EQ(asked[0].name, "MidiMap.odm");
  EXPECT_EQ(asked[0].filter, "*.odm");
  EXPECT_EQ(asked[0].folder, odl::UserDocumentsFolder());
  const fs::path written = folders.Root() / "maps" / "My Map.odm";
  // The reply carries the path actually written, with the appended extension, rather than the
  // dialog's answer.
  EXPECT_EQ(LastReply(*plug), (nlohmann::json{{"op", "save"}, {"status", "ok"}, {"filePath", written.string()}}));
  const std::string text = ReadText(written);
  // `rfind(x, 0) == 0` checks that the text starts with x. The assignments array comes first,
  // indented by two spaces, and each entry lists its keys in alphabetical order (cc, paramIdx,
  // paramName), including the parameter's display name.
  EXPECT_EQ(text.rfind("{\n  \"assignments\": [\n    {\n      \"cc\": 7,\n      \"paramIdx\": 2,\n"
                       "      \"paramName\": \"Dynamics Sens\"\n    },",
                       0),
            0u)
      << text;
  // The header keys follow the assignments in alphabetical order and end the file with a trailing
  // newline. `find` is used so the entries in between need not be spelled out.
  EXPECT_NE(text.find("\n  \"format\": \"com.ondrel.midi-map\",\n  \"kind\": \"midi-map\",\n"
                      "  \"pluginVersion\": \"1.0.16\",\n  \"version\": 1\n}\n"),
            std::string::npos)
      << text;

  auto other = MidiOndrel::Make();
  other->AssignMidiCc(50, 3); // not in the file: cleared by the load
  Answer(other, written);
  other->LoadMidiMapFile();
  EXPECT_EQ(LastReply(*other), (nlohmann::json{{"op", "load"}, {"status", "ok"}, {"filePath", written.string()}}));
  // A successful load sends exactly one MidiLearnState message. Its assignments object maps each
  // parameter index, written as a string key, to its CC.
  ASSERT_EQ(other->Json(odl::kMsgTagMidiLearnState).size(), 1u);
  EXPECT_EQ(other->Json(odl::kMsgTagMidiLearnState)[0]["assignments"],
            (nlohmann::json{{"10", 0}, {"188", 127}, {"2", 7}}));
  // -1 means the parameter has no CC. Param 50's assignment was not in the file, so the load
  // removed it.
  EXPECT_EQ(other->CcOfParam(50), -1);
  const fs::path second = folders.Root() / "again.odm";
  Answer(other, second);
  other->SaveMidiMapFileAs();
  // Re-saving the loaded map from the other instance reproduces the first file exactly, so the
  // round trip neither loses nor adds anything.
  EXPECT_EQ(ReadText(second), text);
}

TEST_F(MidiMapFileTest, ANameWithAnotherExtensionIsKept)
{
  // An answer with the .json extension is written as given. Only the extension-less answer in the
  // first test gains .odm.
  const fs::path path = folders.Root() / "map.json";
  Answer(plug, path);
  plug->SaveMidiMapFileAs();
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(fs::exists(folders.Root() / "map.json.odm"));
}

TEST_F(MidiMapFileTest, CancelledDialogsAnswerCancel)
{
  // The empty path cancels both dialogs. A cancel reply has no filePath and no message.
  Answer(plug, fs::path());
  plug->SaveMidiMapFileAs();
  EXPECT_EQ(LastReply(*plug), (nlohmann::json{{"op", "save"}, {"status", "cancel"}}));
  plug->LoadMidiMapFile();
  EXPECT_EQ(LastReply(*plug), (nlohmann::json{{"op", "load"}, {"status", "cancel"}}));
  // A cancelled dialog still counts as asked, so the two dialogs give two questions.
  ASSERT_EQ(asked.size(), 2u);
  // The load dialog is not a save dialog and proposes no file name.
  EXPECT_FALSE(asked[1].save);
  EXPECT_EQ(asked[1].name, "");
}

TEST_F(MidiMapFileTest, AnEmptyMapSavesAnEmptyListAndLoadingItClearsTheMap)
{
  const fs::path path = folders.Root() / "empty.odm";
  Answer(plug, path);
  plug->SaveMidiMapFileAs();
  // An empty map still writes the assignments key, as an empty array.
  EXPECT_EQ(nlohmann::json::parse(ReadText(path))["assignments"], nlohmann::json::array());
  // The map is changed after saving. The same dialog answer then loads the empty file, which must
  // clear param 4's assignment.
  plug->AssignMidiCc(4, 4);
  plug->LoadMidiMapFile();
  EXPECT_EQ(plug->CcOfParam(4), -1);
}

TEST_F(MidiMapFileTest, AWriteFailureAnswersWithTheWritersText)
{
  // A plain file named "file" stands where a folder is needed, so writing the map inside it fails.
  WriteText(folders.Root() / "file", "x");
  Answer(plug, folders.Root() / "file" / "map.odm"); // a folder that is a file
  plug->SaveMidiMapFileAs();
  const auto reply = LastReply(*plug);
  EXPECT_EQ(reply["status"], "error");
  // Only the "Failed to " prefix is fixed; the rest is the writer's own error text, which differs
  // by system.
  EXPECT_EQ(reply["message"].get<std::string>().rfind("Failed to ", 0), 0u) << reply.dump();
}

// A case's content is made when the case runs: the long ones would otherwise
// be made and copied by every start of the program, whichever tests it runs.
struct LoadCase
{
  const char* label;
  std::string (*content)(); // empty: no file at all
  // Expected reply status: "ok" or "error".
  const char* status;
  std::string message;                  // "{path}" stands for the file's path
  std::vector<std::pair<int, int>> map; // the map afterwards (30 -> 9 before)
};

// Reuses the fixture's folders, log and dialog recorder for each LoadCase.
class MidiMapLoadTest : public MidiMapFileTest, public ::testing::WithParamInterface<LoadCase>
{
};

TEST_P(MidiMapLoadTest, AnswersAndLoadsAsTheFileDeserves)
{
  const LoadCase& c = GetParam();
  const fs::path path = folders.Root() / "in.odm";
  // Empty content writes no file, so the "missing" case's dialog answers with a path that does not
  // exist.
  if (const std::string content = c.content(); !content.empty())
    WriteText(path, content);
  // The assignment 30→9 shows what each load did. A failed load leaves it in place, and a
  // successful one replaces the whole map.
  plug->AssignMidiCc(30, 9);
  Answer(plug, path);
  plug->LoadMidiMapFile();
  const auto reply = LastReply(*plug);
  EXPECT_EQ(reply["op"], "load");
  EXPECT_EQ(reply["status"], c.status) << reply.dump();
  std::string message = c.message;
  // Replaces the first "{path}" only; 6 is the placeholder's length.
  if (const size_t at = message.find("{path}"); at != std::string::npos)
    message.replace(at, 6, path.string());
  // `value` gives "" when the reply has no message key, which matches the empty message of the ok
  // cases.
  EXPECT_EQ(reply.value("message", std::string()), message);
  std::vector<std::pair<int, int>> map;
  // Walks every synth parameter in index order, so `map` comes out sorted by index, the order the
  // cases list it in.
  for (int i = 0; i < odl::kNumSynthParams; ++i)
    if (plug->CcOfParam(i) >= 0)
      map.emplace_back(i, plug->CcOfParam(i));
  EXPECT_EQ(map, c.map);
  // A MidiLearnState message is sent only on success, so an error sends none.
  EXPECT_EQ(plug->Json(odl::kMsgTagMidiLearnState).size(), std::string(c.status) == "ok" ? 1u : 0u);
}

// Either "kind" or "format" alone identifies a map file. A root array, or a format that is a
// number, is refused as not a map file. Unparsable text, a missing file, a file padded past
// 1,100,000 bytes and excessive nesting each give their own message. All errors leave 30→9
// untouched.
INSTANTIATE_TEST_SUITE_P(
    Files, MidiMapLoadTest,
    ::testing::Values(
        LoadCase{"kind_only",
                 [] { return std::string(R"({"kind":"midi-map","assignments":[{"paramIdx":20,"cc":5}]})"); },
                 "ok",
                 "",
                 {{20, 5}}},
        LoadCase{"format_only",
                 []
                 { return std::string(R"({"format":"com.ondrel.midi-map","assignments":[{"paramIdx":21,"cc":6}]})"); },
                 "ok",
                 "",
                 {{21, 6}}},
        LoadCase{"root_array",
                 [] { return std::string(R"([{"kind":"midi-map"}])"); },
                 "error",
                 "Not a Ondrel MIDI map file (.odm)",
                 {{30, 9}}},
        LoadCase{"format_a_number",
                 [] { return std::string(R"({"format":5,"assignments":[]})"); },
                 "error",
                 "Not a Ondrel MIDI map file (.odm)",
                 {{30, 9}}},
        LoadCase{
            "not_json", [] { return std::string("{\"kind\":"); }, "error", "Failed to parse JSON: {path}", {{30, 9}}},
        LoadCase{"missing", [] { return std::string(""); }, "error", "Failed to open file: {path}", {{30, 9}}},
        LoadCase{
            "too_large",
            [] { return R"({"kind":"midi-map","assignments":[{"paramIdx":20,"cc":5}]})" + std::string(1100000, ' '); },
            "error",
            "MIDI map file too large: {path}",
            {{30, 9}}},
        // 200,000 levels in 400 KB: refused by the parser, never walked.
        LoadCase{"nested_too_deeply",
                 []
                 {
                   // A valid map whose extra "x" key holds 200,000 nested arrays. The depth check
                   // must fail the whole load, even though the assignments before "x" are usable.
                   return R"({"kind":"midi-map","assignments":[{"paramIdx":20,"cc":5}],"x":)" +
                          std::string(200000, '[') + std::string(200000, ']') + "}";
                 },
                 "error",
                 "JSON nested too deeply: {path}",
                 {{30, 9}}},
        LoadCase{"bad_entries_are_skipped",
                 []
                 {
                   // Bad entries are dropped one by one without failing the load. CC 130 lies past
                   // 127, 20.0 is not an integer, and 4294967301 is beyond 32 bits (2^32 + 5). The
                   // param 17 entry is dropped too, so only 22→8 remains and 30→9 is cleared.
                   return std::string(
                       R"({"kind":"midi-map","assignments":[{"paramIdx":17,"cc":5},{"paramIdx":20,"cc":130},
                    {"paramIdx":20.0,"cc":5},{"paramIdx":4294967301,"cc":6},{"paramIdx":22,"cc":8}]})");
                 },
                 "ok",
                 "",
                 {{22, 8}}},
        LoadCase{"the_later_pair_wins",
                 [] {
                   // Two entries name param 40, and the later CC wins, so param 40 ends on CC 2.
                   return std::string(
                       R"({"kind":"midi-map","assignments":[{"paramIdx":40,"cc":1},{"paramIdx":40,"cc":2}]})");
                 },
                 "ok",
                 "",
                 {{40, 2}}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(MidiMapFileTest, SetDefaultWritesTheMapThatNewInstrumentInstancesStartWith)
{
  plug->AssignMidiCc(5, 70);
  plug->AssignMidiCc(6, 71);
  // Setting the default opens no dialog. The map goes to a fixed file in the user data folder, as
  // the reply's filePath shows.
  plug->SaveDefaultMidiMap();
  const fs::path path = odl::UserDataFolder() / "default-midi-map.odm";
  EXPECT_EQ(LastReply(*plug), (nlohmann::json{{"op", "setDefault"}, {"status", "ok"}, {"filePath", path.string()}}));
  // The save is logged exactly once.
  EXPECT_EQ(log.Lines("MidiMap: saved default map to ").size(), 1u);

  // A new instrument instance applies the default file as it is made, with no load call.
  auto next = MidiOndrel::Make();
  EXPECT_EQ(next->CcOfParam(5), 70);
  EXPECT_EQ(next->CcOfParam(6), 71);
  // The applied log line counts the file's entries: 2 here.
  EXPECT_EQ(log.Lines("MidiMap: applied default map (2 assignments) from " + path.string()).size(), 1u);

  // The effect edition never applies it, but writes it all the same.
  auto effect = MidiOndrel::Make(Edition::Effect);
  // The effect edition starts without the default's 5→70.
  EXPECT_EQ(effect->CcOfParam(5), -1);
  effect->AssignMidiCc(7, 72);
  effect->SaveDefaultMidiMap();
  EXPECT_EQ(LastReply(*effect)["status"], "ok");
  // The effect's save replaced the default file, so the next instrument instance starts with 7→72.
  EXPECT_EQ(MidiOndrel::Make()->CcOfParam(7), 72);
}

TEST_F(MidiMapFileTest, AnUnusableDefaultMapIsLoggedAndIgnored)
{
  const fs::path path = odl::UserDataFolder() / "default-midi-map.odm";
  // Valid JSON whose kind is "patch" is refused as not a map file. It is logged differently from a
  // parse failure.
  WriteText(path, R"({"kind":"patch","assignments":[{"paramIdx":5,"cc":1}]})");
  EXPECT_EQ(MidiOndrel::Make()->CcOfParam(5), -1);
  EXPECT_EQ(log.Lines("MidiMap: " + path.string() + " is not a MIDI map file, ignoring").size(), 1u);
  // Unparsable text: the log wraps the same message a dialog load would reply with.
  WriteText(path, "not json");
  EXPECT_EQ(MidiOndrel::Make()->CcOfParam(5), -1);
  EXPECT_EQ(log.Lines("MidiMap: default map load failed (Failed to parse JSON: " + path.string() + ")").size(), 1u);
  // Nesting 200,000 levels deep fails on depth before the usable 5→1 entry is applied.
  WriteText(path, R"({"kind":"midi-map","assignments":[{"paramIdx":5,"cc":1}],"x":)" + std::string(200000, '[') +
                      std::string(200000, ']') + "}");
  EXPECT_EQ(MidiOndrel::Make()->CcOfParam(5), -1);
  EXPECT_EQ(log.Lines("MidiMap: default map load failed (JSON nested too deeply: " + path.string() + ")").size(), 1u);
}
