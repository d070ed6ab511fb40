/*
 * Exercises the preset actions the editor page sends as JSON. RunPresetAction parses one request,
 * dispatches on its operation and returns the reply. HandlePresetAction instead posts the reply
 * and any library listing as tagged messages on the plugin, which tests read through Json and
 * TickUntilLibrary. The TempHome base supplies a temporary home folder and a library root, and
 * file dialogs take their answers from a queue in order. The tests cover parse and dispatch
 * errors, path checks, listings split to fit one script call, saving, loading, bounded document
 * reads, bulk import, files that are no patch, and dump import and export.
 */
#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DocumentTestSupport.h"
#include "core/FileAccess.h"
#include "core/Logger.h"
#include "core/MsgTag.h"
#include "core/OperationReply.h"
#include "core/ParamIndex.h"
#include "documents/PatchDocument.h"
#include "documents/PresetActions.h"
#include "documents/PresetLibrary.h"
#include "tests/support/CaseName.h"

namespace fs = std::filesystem;

namespace odl::test
{
namespace
{

class PresetActionsTest : public TempHome
{
protected:
  void SetUp() override
  {
    // The base fixture is set up first. A new plugin per test means dialog answers, dialog
    // requests and messages never carry over from another test.
    TempHome::SetUp();
    plug = DocumentOndrel::Make();
  }

  nlohmann::json Run(const nlohmann::json& request) { return Run(request.dump()); }
  nlohmann::json Run(const std::string& payload) { return RunPresetAction(*plug, payload).reply; }
  // A string literal converts to both json and std::string, so this exact-match overload keeps
  // Run("...") from being ambiguous.
  nlohmann::json Run(const char* payload) { return Run(std::string(payload)); }
  // Dialogs take queued answers in order, one per dialog. A dialog with nothing queued counts as
  // cancelled, as the Dispatch cases show.
  void Answer(const fs::path& p) { plug->dialogs->answers.push_back(p); }

  void SavePatchFile(const std::string& rel)
  {
    std::string error;
    // A failed ASSERT here returns only from this helper, and the calling test goes on. rel is
    // taken relative to the library root.
    ASSERT_TRUE(WriteJsonToFile(root / rel, BuildPatchDocument(*plug), error));
  }

  std::unique_ptr<DocumentOndrel> plug;
};

struct DispatchCase
{
  std::string payload;
  nlohmann::json reply;
};

class Dispatch : public PresetActionsTest, public ::testing::WithParamInterface<DispatchCase>
{
};

TEST_P(Dispatch, Replies)
{
  EXPECT_EQ(Run(GetParam().payload), GetParam().reply) << GetParam().payload;
}

nlohmann::json Err(const std::string& op, const std::string& message)
{
  return {{"operation", op}, {"status", "error"}, {"message", message}};
}

void WriteFileText(const fs::path& file, const std::string& text)
{
  // Binary mode writes the bytes as given. An std::ofstream on a missing folder just fails, so
  // WriteUnparsable creates the folder first.
  std::ofstream(file, std::ios::binary) << text;
}

// `depth` arrays, one inside the other.
std::string DeepArrays(int depth)
{
  // DeepArrays(3) is [[[]]]: depth opening brackets, then depth closing ones, 2 * depth bytes in
  // all.
  return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
}

// Payloads that are not JSON objects, or are cut off, fail to parse and report operation unknown.
// The operation is echoed only when it is a string, and names match case-sensitively. Absolute
// paths, drive letters and .. steps above the root are refused with either separator. A dialog
// with no queued answer yields cancelled. Too deep nesting reports unknown even though the
// operation is present.
INSTANTIATE_TEST_SUITE_P(
    Cases, Dispatch,
    ::testing::Values(
        DispatchCase{"[1,2]", Err("unknown", "Failed to parse preset action JSON")},
        DispatchCase{"42", Err("unknown", "Failed to parse preset action JSON")},
        DispatchCase{"{\"operation\":", Err("unknown", "Failed to parse preset action JSON")},
        DispatchCase{"{}", Err("unknown", "Unsupported preset action")},
        DispatchCase{R"({"operation":"LoadPatch"})", Err("LoadPatch", "Unsupported preset action")},
        DispatchCase{R"({"operation":7})", Err("unknown", "Unsupported preset action")},
        DispatchCase{R"({"operation":"loadPatch"})", Err("loadPatch", "Invalid patch path")},
        DispatchCase{R"({"operation":"loadPatch","path":"/etc/passwd"})", Err("loadPatch", "Invalid patch path")},
        DispatchCase{R"({"operation":"loadPatch","path":"a/../../x.onp"})", Err("loadPatch", "Invalid patch path")},
        DispatchCase{R"({"operation":"loadTone","path":"..\\x.onp"})", Err("loadTone", "Invalid patch path")},
        DispatchCase{R"({"operation":"loadPatch","path":"C:\\x.onp"})", Err("loadPatch", "Invalid patch path")},
        DispatchCase{R"({"operation":"bulkImportComplete"})", Err("bulkImportComplete", "patchFolderPath is empty")},
        DispatchCase{R"({"operation":"exportCurrentAsMid"})", Err("exportCurrentAsMid", "data is empty")},
        DispatchCase{R"({"operation":"exportCurrentAsMid","data":"ab-c"})",
                     Err("exportCurrentAsMid", "base64 decode failed")},
        DispatchCase{R"({"operation":"savePatch"})", {{"operation", "savePatch"}, {"status", "cancelled"}}},
        DispatchCase{R"({"operation":"importMksDump"})", {{"operation", "importMksDump"}, {"status", "cancelled"}}},
        DispatchCase{R"({"operation":"loadMksMidForDump"})",
                     {{"operation", "loadMksMidForDump"}, {"status", "cancelled"}}},
        // A patch nested 200,000 deep would be written out (and walked) by recursion.
        DispatchCase{R"({"operation":"bulkImportComplete","patchFolderPath":"/tmp","patches":[{"name":"X",)"
                     R"("document":{"x":)" +
                         DeepArrays(200000) + "}}]}",
                     Err("unknown", "Preset action JSON nested too deeply")}),
    [](const auto& info)
    {
      const auto& c = info.param;
      return odl::test::CaseName(c.payload);
    });

TEST_F(PresetActionsTest, RefreshSendsTheListingOnly)
{
  HandlePresetAction(*plug, R"({"operation":"refreshLibrary"})");
  const auto listings = plug->TickUntilLibrary();
  // refreshLibrary posts no action result, only the listing.
  EXPECT_TRUE(plug->Json(kMsgTagPresetActionResult).empty());
  ASSERT_EQ(listings.size(), 1u);
  // The built-in Init entry follows the scanned files, so it comes last.
  EXPECT_EQ(listings[0]["patches"].back()["path"], "builtin:init");
  EXPECT_EQ(listings[0]["presetRoot"], root.string());
  // A listing sent whole has no part field. Only a split listing numbers its pieces.
  EXPECT_FALSE(listings[0].contains("part"));
}

// A library far larger than one script call carries (about 70 imported
// banks) reaches the page in pieces that each fit one call.
TEST_F(PresetActionsTest, ALargeLibraryIsSentInPiecesThatEachFitOneScriptCall)
{
  HandlePresetAction(*plug, R"({"operation":"refreshLibrary"})"); // the factory presets are installed first
  // The first refresh installs the factory presets. Its entries less the Init one give their
  // count, so the total checked below does not depend on it.
  const size_t factory = plug->TickUntilLibrary().at(0)["patches"].size() - 1;
  // 50 folders of 100 files add 5000 entries. The files hold only {}, and are counted regardless
  // of content.
  for (int bank = 0; bank < 50; ++bank)
    for (int patch = 0; patch < 100; ++patch)
      WriteText(root / ("MKS-80 Import " + std::to_string(bank)) / ("Imported Patch " + std::to_string(patch) + ".onp"),
                "{}");
  // Clearing the messages leaves only the pieces of the second refresh.
  plug->messages.clear();
  HandlePresetAction(*plug, R"({"operation":"refreshLibrary"})");
  ASSERT_FALSE(plug->TickUntilLibrary().empty());
  nlohmann::json joined = nlohmann::json::array();
  size_t k = 0;
  for (const auto& m : plug->messages)
  {
    ASSERT_EQ(m.tag, kMsgTagPresetLibrary);
    // Each piece, measured as the script call that carries its tag, must fit the plugin's longest
    // allowed script string.
    EXPECT_LE(TaggedMessageScriptLength(m.tag, m.text.size()), static_cast<size_t>(plug->GetMaxJSStringLength()));
    const nlohmann::json piece = nlohmann::json::parse(m.text);
    EXPECT_EQ(piece["part"], k++);
    // part counts up from 0, and parts repeats the total number of pieces in every one.
    EXPECT_EQ(piece["parts"], plug->messages.size());
    EXPECT_EQ(piece["presetRoot"], root.string());
    for (const auto& e : piece["patches"])
      joined.push_back(e);
  }
  EXPECT_GT(plug->messages.size(), 1u);
  ASSERT_EQ(joined.size(), factory + 5000 + 1);
  EXPECT_EQ(joined.back()["path"], "builtin:init");
  nlohmann::json listed = ScanPresetLibrary(root);
  listed.push_back(MakeInitLibraryEntry());
  // Joined in order, the pieces must equal a direct scan plus the Init entry, so splitting loses,
  // repeats and reorders nothing.
  EXPECT_EQ(joined, listed);
}

struct SaveCase
{
  const char* typed;
  const char* saved;
};

class SaveNames : public PresetActionsTest, public ::testing::WithParamInterface<SaveCase>
{
};

TEST_P(SaveNames, GetTheDocumentExtension)
{
  // The typed name is relative to the library root and comes back from the dialog as the chosen
  // path.
  Answer(root / GetParam().typed);
  HandlePresetAction(*plug, R"({"operation":"savePatch","defaultName":"My Sound"})");
  const auto replies = plug->Json(kMsgTagPresetActionResult);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0]["status"], "ok");
  // A file inside the library is named in the reply by its path relative to the root.
  EXPECT_EQ(replies[0]["fileRef"]["path"], GetParam().saved);
  EXPECT_TRUE(fs::is_regular_file(root / GetParam().saved));
  // The reply first, then the listing that holds the new file.
  const auto listings = plug->TickUntilLibrary();
  ASSERT_EQ(listings.size(), 1u);
  // messages[0] is the action result, so the reply is posted before the listing.
  EXPECT_EQ(plug->messages[0].tag, kMsgTagPresetActionResult);
  const std::string saved = GetParam().saved;
  EXPECT_TRUE(std::any_of(listings[0]["patches"].begin(), listings[0]["patches"].end(),
                          [&](const nlohmann::json& e) { return e["path"] == saved; }));
  // The save dialog proposes defaultName plus .onp, opens at the root and lists the document
  // pattern first.
  const FileDialogRequest& req = plug->dialogs->requests.at(0);
  EXPECT_TRUE(req.save);
  EXPECT_EQ(req.fileName, "My Sound.onp");
  EXPECT_EQ(req.initialFolder, root);
  EXPECT_EQ(req.filters.at(0).pattern, "*.onp");
}

// No extension, or a foreign one such as .odlp or .mid, becomes .onp. .onp in any letter case is
// kept as typed, and subfolders under the root are kept.
INSTANTIATE_TEST_SUITE_P(Cases, SaveNames,
                         ::testing::Values(SaveCase{"Pad", "Pad.onp"}, SaveCase{"Pad.odlp", "Pad.onp"},
                                           SaveCase{"Pad.ONP", "Pad.ONP"}, SaveCase{"Pad.mid", "Pad.onp"},
                                           SaveCase{"sub/Pad.onp", "sub/Pad.onp"}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName(c.typed);
                         });

TEST_F(PresetActionsTest, SaveOutsideTheLibraryIsExternalAndCannotBeLoadedBack)
{
  const fs::path outside = home / "elsewhere" / "x.onp";
  Answer(outside);
  const nlohmann::json reply = Run(R"({"operation":"savePatch"})");
  ASSERT_EQ(reply["status"], "ok");
  // A file outside the root is marked external and named by its full path. loadPatch takes only
  // paths inside the library, so the same path is refused.
  EXPECT_EQ(reply["fileRef"]["isExternal"], true);
  EXPECT_EQ(reply["fileRef"]["path"], outside.string());
  EXPECT_EQ(Run(nlohmann::json{{"operation", "loadPatch"}, {"path", outside.string()}}),
            Err("loadPatch", "Invalid patch path"));
}

struct SaveTextCase
{
  const char* name;
  const char* typed; // below the home folder
  bool saved;
};

class SavedNameTexts : public PresetActionsTest, public ::testing::WithParamInterface<SaveTextCase>
{
};

// The page names a saved file by the text of its entry: a name that is not
// UTF-8 is refused before anything is written; one that is loads back.
TEST_P(SavedNameTexts, AreRefusedUnlessTheEntryNamesTheFile)
{
  const fs::path file = home / GetParam().typed;
  Answer(file);
  HandlePresetAction(*plug, R"({"operation":"savePatch"})");
  const auto replies = plug->Json(kMsgTagPresetActionResult);
  ASSERT_EQ(replies.size(), 1u);
  if (!GetParam().saved)
  {
    // The message spells the path through PathToUtf8. The refusal comes before any write: no file
    // appears and no listing is sent.
    EXPECT_EQ(replies[0], Err("savePatch", "File name is not valid UTF-8: " + PathToUtf8(file)));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(plug->Json(kMsgTagPresetLibrary).empty());
    return;
  }
  ASSERT_EQ(replies[0]["status"], "ok") << replies[0].dump();
  EXPECT_TRUE(fs::is_regular_file(file));
  // Loading by the path the reply gave shows that the reply names the saved file exactly.
  const nlohmann::json load = Run(nlohmann::json{{"operation", "loadPatch"}, {"path", replies[0]["fileRef"]["path"]}});
  EXPECT_EQ(load["status"], "ok") << load.dump();
}

// A file name or folder name holding a byte that is not valid UTF-8 is refused, inside the library
// and outside it. A name that is valid UTF-8 is saved.
INSTANTIATE_TEST_SUITE_P(Cases, SavedNameTexts,
                         ::testing::Values(SaveTextCase{"Latin1Name", "Documents/Ondrel/Caf\xE9.onp", false},
                                           SaveTextCase{"Latin1Folder", "Documents/Ondrel/B\xE4sse/Pad.onp", false},
                                           SaveTextCase{"Latin1NameOutside", "elsewhere/Caf\xE9.onp", false},
                                           SaveTextCase{"Utf8Name", "Documents/Ondrel/B\xC3\xA4sse/Caf\xC3\xA9.onp",
                                                        true}),
                         [](const ::testing::TestParamInfo<SaveTextCase>& info)
                         { return std::string(info.param.name); });

TEST_F(PresetActionsTest, LoadPatchRepliesWithReferencesAndValues)
{
  plug->SetPlain(kUpperTone + kToneVcfCutoff, 800.0);
  SavePatchFile("Bass/Deep.onp");
  // The sound changes after saving, so a load that brings back 800 shows the file was applied.
  plug->SetPlain(kUpperTone + kToneVcfCutoff, 4000.0);
  // The request uses a backslash, and the reply's fileRef path uses a forward slash.
  const nlohmann::json reply = Run(R"({"operation":"loadPatch","path":"Bass\\Deep.onp"})");
  ASSERT_EQ(reply["status"], "ok") << reply.dump();
  EXPECT_EQ(reply["fileRef"], nlohmann::json({{"name", "Deep"}, {"path", "Bass/Deep.onp"}}));
  // Each tone of a loaded patch is referenced as embedded:<patch path>#upper or #lower.
  EXPECT_EQ(reply["upperTone"]["path"], "embedded:Bass/Deep.onp#upper");
  EXPECT_EQ(reply["lowerTone"]["path"], "embedded:Bass/Deep.onp#lower");
  // There are 180 values, one per stored parameter: the 189 - 9 the key-table test counts.
  EXPECT_EQ(reply["values"].size(), 180u);
  EXPECT_NEAR(plug->Plain(kUpperTone + kToneVcfCutoff), 800.0, 0.01);

  const nlohmann::json missing = Run(R"({"operation":"loadPatch","path":"Bass/None.onp"})");
  // A missing file reports its full path under the root.
  EXPECT_EQ(missing, Err("loadPatch", "Failed to open file: " + (root / "Bass/None.onp").string()));

  WriteText(root / "bad.onp", R"({"format":"com.ondrel.patch"})");
  // format without kind fails the patch check, and text that is not JSON fails to parse.
  EXPECT_EQ(Run(R"({"operation":"loadPatch","path":"bad.onp"})"), Err("loadPatch", "Not a Ondrel patch file"));
  WriteText(root / "broken.onp", "{");
  EXPECT_EQ(Run(R"({"operation":"loadPatch","path":"broken.onp"})"),
            Err("loadPatch", "Failed to parse JSON: " + (root / "broken.onp").string()));
  EXPECT_NEAR(plug->Plain(kUpperTone + kToneVcfCutoff), 800.0, 0.01); // failed loads changed nothing
}

TEST_F(PresetActionsTest, LoadToneKeepsTheSlotTextAndTakesTheSource)
{
  plug->SetPlain(kLowerTone + kToneVcfResonance, 0.77);
  SavePatchFile("t.onp");
  const nlohmann::json reply = Run(R"({"operation":"loadTone","path":"t.onp","slot":"Lower","source":"lower"})");
  ASSERT_EQ(reply["status"], "ok");
  // The slot text comes back exactly as sent, capital letter included.
  EXPECT_EQ(reply["slot"], "Lower");
  EXPECT_EQ(reply["fileRef"]["path"], "embedded:t.onp#lower");
  // The file's lower tone lands in the upper tone's parameters: index 30 is in values and 79 is
  // not, and the upper resonance reads the saved 0.77.
  EXPECT_TRUE(reply["values"].contains("30")); // into the upper tone
  EXPECT_FALSE(reply["values"].contains("79"));
  EXPECT_NEAR(plug->Plain(kUpperTone + kToneVcfResonance), 0.77, 1e-9);

  const nlohmann::json init = Run(R"({"operation":"loadTone","path":"builtin:init","slot":"lower"})");
  // builtin:init needs no file. With slot lower, its fileRef names the init patch's upper tone as
  // embedded, and values include 79.
  EXPECT_EQ(init["fileRef"],
            nlohmann::json({{"name", "Init"}, {"path", "embedded:builtin:init#upper"}, {"isEmbedded", true}}));
  EXPECT_TRUE(init["values"].contains("79"));
}

TEST_F(PresetActionsTest, ReadPatchDocumentsKeepsOrderAndSkipsNonStrings)
{
  SavePatchFile("one.onp");
  // Of the five paths, the number 3 is dropped, so four entries remain in request order.
  const nlohmann::json reply =
      Run(R"({"operation":"readPatchDocuments","paths":["builtin:init",3,"gone.onp","one.onp","../x"]})");
  ASSERT_EQ(reply["documents"].size(), 4u);
  EXPECT_EQ(reply["documents"][0]["path"], "builtin:init");
  EXPECT_EQ(reply["documents"][0]["document"]["metadata"]["name"], "Init");
  // A missing file and a path that leaves the root each give a null document, not an error.
  EXPECT_TRUE(reply["documents"][1]["document"].is_null());
  EXPECT_TRUE(IsPatchDocument(reply["documents"][2]["document"]));
  EXPECT_TRUE(reply["documents"][3]["document"].is_null());
  // A paths value that is not an array reads as an empty list.
  EXPECT_EQ(Run(R"({"operation":"readPatchDocuments","paths":"x"})")["documents"], nlohmann::json::array());
}

// One reply carries the documents, and only one script call carries the
// reply: a dozen patches (what the bank builder asks for at a time) go out,
// more than a call holds is refused at once with the reason.
TEST_F(PresetActionsTest, ReadPatchDocumentsRefusesWhatOneReplyCannotCarry)
{
  SavePatchFile("Real.onp");
  nlohmann::json dozen = nlohmann::json::array();
  for (int i = 0; i < 12; ++i)
    dozen.push_back("Real.onp");
  const nlohmann::json read = Run(nlohmann::json{{"operation", "readPatchDocuments"}, {"paths", dozen}});
  ASSERT_EQ(read["status"], "ok");
  EXPECT_EQ(read["documents"].size(), 12u);
  // FitsOneScriptCall measures the whole reply as the tagged message would carry it.
  EXPECT_TRUE(FitsOneScriptCall(read, kMsgTagPresetActionResult));

  // 300 documents of 2 KB: 600 KB in all.
  nlohmann::json many = nlohmann::json::array();
  for (int i = 0; i < 300; ++i)
  {
    const std::string name = "Bank/" + std::to_string(i) + ".onp";
    WriteText(root / name, nlohmann::json{{"notes", std::string(2048, 'x')}}.dump());
    many.push_back(name);
  }
  const nlohmann::json refused = Run(nlohmann::json{{"operation", "readPatchDocuments"}, {"paths", many}});
  // Each document of just over 2 KB is small on its own, but 300 of them exceed the 192 KB one
  // reply may carry, so the whole request is refused.
  EXPECT_EQ(refused, Err("readPatchDocuments",
                         "The patch documents are too large to send to the editor together (192 KB at most in one "
                         "reply)"));

  WriteText(root / "Huge.onp", nlohmann::json{{"notes", std::string(300 * 1024, 'x')}}.dump());
  // A single file above what one reply carries is refused by name, even next to a good one, rather
  // than dropped.
  EXPECT_EQ(Run(R"({"operation":"readPatchDocuments","paths":["Huge.onp","Real.onp"]})"),
            Err("readPatchDocuments", "File too large to send to the editor: Huge.onp"));
}

// What one request may read is bounded, not only what its reply carries: a
// file that does not parse adds little to the reply but costs its whole
// read and parse. A request beyond 1 MB of files or 256 files is refused
// with the limit; what the page asks for (the bank builder's 12 patches and
// the Init patch, or as many patches as one reply carries) is answered.
struct DocumentReadCase
{
  const char* name;
  // Makes the files in the library; the paths of the request.
  nlohmann::json (*paths)(const fs::path& root, const nlohmann::json& patch);
  const char* error; // empty: answered, every document read
};

// A file of a patch document's text cut short: the parser reads it to its end.
void WriteUnparsable(const fs::path& file, size_t bytes)
{
  fs::create_directories(file.parent_path());
  // {"notes": " is 11 characters, so bytes - 11 x's make a file of exactly bytes: 300 * 1024 =
  // 307200 gives 307189 x's. The string never closes, so a parser reads to the end before failing.
  WriteFileText(file, "{\"notes\": \"" + std::string(bytes - 11, 'x'));
}

class ReadPatchDocumentsBound : public PresetActionsTest, public ::testing::WithParamInterface<DocumentReadCase>
{
};

TEST_P(ReadPatchDocumentsBound, RefusesARequestBeyondWhatItMayRead)
{
  const DocumentReadCase& c = GetParam();
  const nlohmann::json paths = c.paths(root, BuildPatchDocument(*plug));
  const nlohmann::json reply = Run(nlohmann::json{{"operation", "readPatchDocuments"}, {"paths", paths}});
  // An empty error string means the request must be answered, with every document read.
  if (*c.error != '\0')
  {
    EXPECT_EQ(reply, Err("readPatchDocuments", c.error));
    return;
  }
  ASSERT_EQ(reply["status"], "ok") << reply.value("message", "");
  ASSERT_EQ(reply["documents"].size(), paths.size());
  for (const auto& element : reply["documents"])
    EXPECT_TRUE(IsPatchDocument(element["document"])) << element["path"];
}

// Four 300 KB files make 1200 KB, past the 1024 KB bound. One 600 KB file named 50 times is
// refused too, so each name counts. 300 names pass the 256 cap even though the file is missing. 12
// patches plus Init, and 40 patches, stay inside both bounds and are answered.
INSTANTIATE_TEST_SUITE_P(
    Requests, ReadPatchDocumentsBound,
    ::testing::Values(
        DocumentReadCase{"FourUnparsableFilesOf300KB",
                         [](const fs::path& root, const nlohmann::json&)
                         {
                           nlohmann::json paths = nlohmann::json::array();
                           for (int i = 0; i < 4; ++i)
                           {
                             const std::string name = "Broken/" + std::to_string(i) + ".onp";
                             WriteUnparsable(root / name, 300 * 1024);
                             paths.push_back(name);
                           }
                           return paths;
                         },
                         "The patch documents are too large to read in one request (1024 KB of files at most)"},
        DocumentReadCase{"FiftyNamesOfOneUnparsableFileOf600KB",
                         [](const fs::path& root, const nlohmann::json&)
                         {
                           WriteUnparsable(root / "Broken.onp", 600 * 1024);
                           return nlohmann::json(std::vector<std::string>(50, "Broken.onp"));
                         },
                         "The patch documents are too large to read in one request (1024 KB of files at most)"},
        DocumentReadCase{"ThreeHundredNamesOfAMissingFile",
                         [](const fs::path&, const nlohmann::json&)
                         { return nlohmann::json(std::vector<std::string>(300, "Gone.onp")); },
                         "Too many patch documents for one request (256 files at most)"},
        DocumentReadCase{"TheBankBuildersTwelvePatchesAndInit",
                         [](const fs::path& root, const nlohmann::json& patch)
                         {
                           nlohmann::json paths = nlohmann::json::array();
                           for (int i = 0; i < 12; ++i)
                           {
                             const std::string name = "Bank/" + std::to_string(i) + ".onp";
                             std::string error;
                             WriteJsonToFile(root / name, patch, error);
                             paths.push_back(name);
                           }
                           paths.push_back("builtin:init");
                           return paths;
                         },
                         ""},
        DocumentReadCase{"FortyPatches",
                         [](const fs::path& root, const nlohmann::json& patch)
                         {
                           nlohmann::json paths = nlohmann::json::array();
                           for (int i = 0; i < 40; ++i)
                           {
                             const std::string name = "Bank/" + std::to_string(i) + ".onp";
                             std::string error;
                             WriteJsonToFile(root / name, patch, error);
                             paths.push_back(name);
                           }
                           return paths;
                         },
                         ""}),
    [](const auto& info) { return odl::test::CaseName(info.param.name); });

TEST_F(PresetActionsTest, BulkImportWritesOnlyIntoAcceptedFolders)
{
  // Four entries: a name with a slash, a plain one, one made only of separators and reserved
  // characters, and one without a document.
  const nlohmann::json patches = nlohmann::json::array({{{"name", "A/B"}, {"document", {{"n", 1}}}},
                                                        {{"name", "AB"}, {"document", {{"n", 2}}}},
                                                        {{"name", "/:*?"}, {"document", {{"n", 3}}}},
                                                        {{"name", "C"}}});
  // An arbitrary folder the page names is refused, and nothing is written.
  const fs::path foreign = home / "foreign";
  nlohmann::json req = {
      {"operation", "bulkImportComplete"}, {"patchFolderPath", foreign.string()}, {"patches", patches}};
  // A folder the page names that lies outside the library and was not handed out by the folder
  // dialog is refused and not created.
  EXPECT_EQ(Run(req), Err("bulkImportComplete", "patchFolderPath is not a chosen destination folder"));
  EXPECT_FALSE(fs::exists(foreign));
  req["patchFolderPath"] = "relative/dir";
  EXPECT_EQ(Run(req)["status"], "error");

  // A folder inside the library is accepted.
  req["patchFolderPath"] = (root / "Dump 1").string();
  nlohmann::json reply = Run(req);
  ASSERT_EQ(reply["status"], "ok") << reply.dump();
  // Three of the four entries count as written. AB.onp holds the second entry's document, and
  // C.onp is {} for the entry that has none. Files print with a two-space indent and a final
  // newline.
  EXPECT_EQ(reply["patchesWritten"], 3);
  EXPECT_EQ(reply["patchDir"], (root / "Dump 1").string());
  EXPECT_EQ(ReadText(root / "Dump 1" / "AB.onp"), "{\n  \"n\": 2\n}\n");
  EXPECT_EQ(ReadText(root / "Dump 1" / "C.onp"), "{}\n");

  // The folder the picker handed out is accepted too, wherever it is.
  const fs::path dump = home / "dumps";
  fs::create_directories(dump);
  WriteText(home / "dump.syx", std::string("\xF0\x41\xF7", 3));
  // Two dialog answers, in order: first the file to import, then the destination folder.
  Answer(home / "dump.syx");
  Answer(dump);
  reply = Run(R"({"operation":"importMksDump"})");
  ASSERT_EQ(reply["status"], "ok");
  // The reply carries the file's data, its name without extension and the chosen folder.
  EXPECT_EQ(reply["data"], "8EH3");
  EXPECT_EQ(reply["sourceName"], "dump");
  EXPECT_EQ(reply["patchFolderPath"], dump.string());
  EXPECT_EQ(plug->dialogs->requests.at(1).title, "Choose destination folder for Patches (.onp)");
  // Once the dialog has handed it out, the folder is accepted for bulk import although it lies
  // outside the library.
  req["patchFolderPath"] = dump.string();
  EXPECT_EQ(Run(req)["patchesWritten"], 3);
  EXPECT_TRUE(fs::exists(dump / "AB.onp"));
}

// Saving into a folder where some names are taken by a folder or by a
// read-only file: what was written is done, and the reply says what failed
// and why; when nothing could be written the import failed.
TEST_F(PresetActionsTest, BulkImportSaysHowManyPatchesFailedAndWhy)
{
  const fs::path folder = root / "Dump 2";
  // A folder named Taken.onp makes that name unwritable, and Locked.onp is set read-only with mode
  // 0444.
  fs::create_directories(folder / "Taken.onp");
  WriteText(folder / "Locked.onp", "mine");
  ::chmod((folder / "Locked.onp").c_str(), 0444);
  const std::string taken = "Failed to open file for writing: " + (folder / "Taken.onp").string();
  auto request = [&](std::vector<const char*> names)
  {
    nlohmann::json patches = nlohmann::json::array();
    for (const char* name : names)
      patches.push_back({{"name", name}, {"document", {{"n", 1}}}});
    return nlohmann::json{
        {"operation", "bulkImportComplete"}, {"patchFolderPath", folder.string()}, {"patches", patches}};
  };

  // One failing patch gives its plain reason. When several all fail, the reply gives the count and
  // the first reason, here Taken's.
  EXPECT_EQ(Run(request({"Taken"})), Err("bulkImportComplete", "The patch could not be written: " + taken));
  EXPECT_EQ(Run(request({"Taken", "Locked", "::"})),
            Err("bulkImportComplete", "None of the 3 patches could be written: " + taken));
  EXPECT_EQ(Run(request({"Locked"})), Err("bulkImportComplete", "The patch could not be written: File is read-only: " +
                                                                    (folder / "Locked.onp").string()));
  EXPECT_EQ(Run(request({"::"})), Err("bulkImportComplete", "The patch could not be written: Invalid patch name: ::"));
  // The read-only file keeps its content.
  EXPECT_EQ(ReadText(folder / "Locked.onp"), "mine");

  const nlohmann::json some = Run(request({"Good", "Taken", "Locked", "Also good"}));
  EXPECT_EQ(some["status"], "ok");
  // When some are written, the status is ok, and the counts and first reason come alongside.
  EXPECT_EQ(some["patchesWritten"], 2);
  EXPECT_EQ(some["patchesFailed"], 2);
  EXPECT_EQ(some["message"], "2 patches could not be written: " + taken);
  EXPECT_EQ(ReadText(folder / "Good.onp"), "{\n  \"n\": 1\n}\n");

  const nlohmann::json all = Run(request({"Good", "Also good"}));
  EXPECT_EQ(all["status"], "ok");
  EXPECT_EQ(all["patchesWritten"], 2);
  // When all are written, the reply has no failure count and no message.
  EXPECT_FALSE(all.contains("patchesFailed"));
  EXPECT_FALSE(all.contains("message"));
}

// Files in the library that are no patch however they are read: a sparse
// terabyte (costs no disk), a document just above the size limit, and one
// nested 200,000 deep (a 400 KB file). Each is listed without "isWhole",
// refused on load with a clear error, read as no document, and changes
// nothing of the sound; the other files of the library are not disturbed.
struct HostileFileCase
{
  const char* name;
  void (*make)(const fs::path& file);
  const char* error; // prefix of the load's error, before the path
};

class HostileLibraryFile : public PresetActionsTest, public ::testing::WithParamInterface<HostileFileCase>
{
};

TEST_P(HostileLibraryFile, IsListedNotWholeAndRefusedOnLoad)
{
  const HostileFileCase& c = GetParam();
  SavePatchFile("Good.onp");
  fs::create_directories(root);
  c.make(root / "Hostile.onp");
  // The cutoff is recorded to show afterwards that no load changed the sound.
  const double cutoff = plug->Plain(kUpperTone + kToneVcfCutoff);

  nlohmann::json list;
  // Scanning must not throw. The odd file is listed after Good.onp, with isWhole false.
  ASSERT_NO_THROW(list = ScanPresetLibrary(root));
  ASSERT_EQ(list.size(), 2u) << list.dump();
  EXPECT_EQ(list[0]["path"], "Good.onp");
  EXPECT_EQ(list[1]["path"], "Hostile.onp");
  EXPECT_EQ(list[1]["isWhole"], false);

  // Each case's error prefix is followed by the file's full path.
  const std::string error = c.error + (root / "Hostile.onp").string();
  EXPECT_EQ(Run(R"({"operation":"loadPatch","path":"Hostile.onp"})"), Err("loadPatch", error));
  EXPECT_EQ(Run(R"({"operation":"loadTone","path":"Hostile.onp"})"), Err("loadTone", error));
  // The odd file reads as a null document, and the good one is still read.
  const nlohmann::json read = Run(R"({"operation":"readPatchDocuments","paths":["Hostile.onp","Good.onp"]})");
  ASSERT_EQ(read["documents"].size(), 2u);
  EXPECT_TRUE(read["documents"][0]["document"].is_null());
  EXPECT_TRUE(IsPatchDocument(read["documents"][1]["document"]));
  EXPECT_EQ(plug->Plain(kUpperTone + kToneVcfCutoff), cutoff);
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileLibraryFile,
    ::testing::Values(HostileFileCase{"SparseTerabyte",
                                      [](const fs::path& file)
                                      {
                                        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                                        ASSERT_GE(fd, 0);
                                        // ftruncate to 1 << 40 bytes makes a terabyte file that
                                        // takes no disk space where the file system keeps sparse
                                        // files.
                                        ASSERT_EQ(::ftruncate(fd, off_t{1} << 40), 0);
                                        ::close(fd);
                                      },
                                      "File too large: "},
                      HostileFileCase{"JustAboveTheSizeLimit",
                                      [](const fs::path& file)
                                      {
                                        std::string text =
                                            R"({"format":"com.ondrel.patch","kind":"patch","patch":{"params":)"
                                            R"({"patch.keyMode":0}}})";
                                        // Padding with spaces keeps the JSON valid but puts it one
                                        // byte over kMaxPatchDocumentBytes.
                                        text.resize(kMaxPatchDocumentBytes + 1, ' ');
                                        WriteFileText(file, text);
                                      },
                                      "File too large: "},
                      HostileFileCase{"NestedTwoHundredThousandDeep",
                                      [](const fs::path& file)
                                      {
                                        // 200,000 nested arrays sit in an otherwise valid
                                        // document, 400,000 bracket bytes. The expected error is
                                        // the nesting one.
                                        WriteFileText(
                                            file, R"({"format":"com.ondrel.patch","kind":"patch","patch":{"params":)"
                                                  R"({"patch.keyMode":0},"toneA":)" +
                                                      DeepArrays(200000) + "}}");
                                      },
                                      "JSON nested too deeply: "}),
    [](const ::testing::TestParamInfo<HostileFileCase>& info) { return std::string(info.param.name); });

// A file name is bytes; the page names files by UTF-8 text. A name that is
// not UTF-8 could be listed but never loaded back: it is left out, with one
// log line for the listing, and every file that is listed loads.
TEST_F(PresetActionsTest, NamesThatAreNotUtf8AreLeftOutAndEveryListedFileLoads)
{
  // Three patches are saved: one whose name is UTF-8, one whose name holds a byte that is not, and
  // one in a folder whose name is not UTF-8.
  SavePatchFile("caf\xC3\xA9.onp");
  SavePatchFile("caf\xE9.onp");
  SavePatchFile("Latin1 \xE9t\xE9/Pad.onp");
  const fs::path logDir = home / "log";
  fs::create_directories(logDir);
  const char* oldTemp = std::getenv("TEMP");
  const std::string savedTemp = oldTemp ? oldTemp : "";
  ::setenv("TEMP", logDir.c_str(), 1);
  Logger::Instance().ResetForTesting();
  const nlohmann::json list = ScanPresetLibrary(root);
  Logger::Instance().ResetForTesting();
  // TEMP is restored, or removed if it was unset, so later tests see the old environment.
  if (oldTemp)
    ::setenv("TEMP", savedTemp.c_str(), 1);
  else
    ::unsetenv("TEMP");

  // Only the UTF-8 name is listed, and every listed entry must load.
  ASSERT_EQ(list.size(), 1u) << list.dump();
  EXPECT_EQ(list[0]["path"], "caf\xC3\xA9.onp");
  for (const auto& entry : list)
  {
    const nlohmann::json reply = Run(nlohmann::json{{"operation", "loadPatch"}, {"path", entry["path"]}});
    EXPECT_EQ(reply["status"], "ok") << reply.dump();
  }
  const std::string log = ReadText(logDir / "ondrel.log");
  // Two newlines: the log header and one line counting both left-out files, not one line per file.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log; // the log's header and one line
  EXPECT_NE(log.find("PresetLibrary: left out 2 file(s) whose names are not UTF-8"), std::string::npos) << log;
}

TEST_F(PresetActionsTest, ImportsRefuseFifosAndFilesTooLargeForThePage)
{
  const fs::path fifo = home / "pipe.syx";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Answer(fifo);
  // Opening a pipe with no writer would block. The test ends only if the action refuses it as a
  // file it could not open.
  EXPECT_EQ(Run(R"({"operation":"loadMksMidForDump"})"),
            Err("loadMksMidForDump", "Failed to open file: " + fifo.string()));

  const fs::path big = home / "big.mid";
  WriteText(big, std::string(150 * 1024, 'x'));
  Answer(big);
  // 150 KB is too large for one reply, while 140 KB below still fits, so the limit lies between
  // them.
  EXPECT_EQ(Run(R"({"operation":"importMksDump"})"),
            Err("importMksDump", "File too large to send to the editor: " + big.string()));

  // The largest file whose reply still fits in one call goes through.
  const fs::path fits = home / "fits.mid";
  WriteText(fits, std::string(140 * 1024, 'x'));
  Answer(fits);
  const nlohmann::json reply = Run(R"({"operation":"loadMksMidForDump"})");
  ASSERT_EQ(reply["status"], "ok");
  EXPECT_EQ(reply["sourceName"], "fits.mid");
  EXPECT_TRUE(FitsOneScriptCall(reply, kMsgTagPresetActionResult));
}

TEST_F(PresetActionsTest, ImportCancelledAtTheFolderDialog)
{
  WriteText(home / "d.mid", "MThd");
  Answer(home / "d.mid");
  // A file is chosen but no folder answer is queued, so the second dialog cancels the whole
  // import. Both dialog requests were made.
  EXPECT_EQ(Run(R"({"operation":"importMksDump"})"),
            nlohmann::json({{"operation", "importMksDump"}, {"status", "cancelled"}}));
  EXPECT_EQ(plug->dialogs->requests.size(), 2u);
}

struct ExportCase
{
  const char* chosen;
  const char* written;
};

class ExportNames : public PresetActionsTest, public ::testing::WithParamInterface<ExportCase>
{
};

TEST_P(ExportNames, KeepDumpExtensions)
{
  Answer(home / GetParam().chosen);
  // The data is base64, and the chosen file receives the decoded bytes, which the test reads back
  // as text.
  const nlohmann::json reply = Run(R"({"operation":"exportCurrentAsMid","data":"TVRoZA=="})");
  ASSERT_EQ(reply["status"], "ok");
  EXPECT_EQ(reply["filePath"], (home / GetParam().written).string());
  EXPECT_EQ(ReadText(home / GetParam().written), "MThd");
  // A new plugin proposes Init.mid as the export name.
  EXPECT_EQ(plug->dialogs->requests.at(0).fileName, "Init.mid");
}

// .SYX and .midi are kept as chosen, letter case included. Any other extension, or none, becomes
// .mid.
INSTANTIATE_TEST_SUITE_P(Cases, ExportNames,
                         ::testing::Values(ExportCase{"a.SYX", "a.SYX"}, ExportCase{"a.midi", "a.midi"},
                                           ExportCase{"a.txt", "a.mid"}, ExportCase{"a", "a.mid"}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName(c.chosen);
                         });

TEST_F(PresetActionsTest, ExportOfNoBytesWritesAnEmptyFile)
{
  Answer(home / "e.mid");
  // Padding alone decodes to no bytes, and the export still creates the empty file.
  EXPECT_EQ(Run(R"({"operation":"exportCurrentAsMid","data":"=="})")["status"], "ok");
  EXPECT_TRUE(fs::is_regular_file(home / "e.mid"));
  EXPECT_EQ(fs::file_size(home / "e.mid"), 0u);
}

TEST(PresetActionHelpers, SanitizeAndForceExtension)
{
  // Separators, reserved characters and NUL bytes are dropped. Spaces, dots, tabs and non-ASCII
  // letters are kept, even at the ends.
  EXPECT_EQ(SanitizeFileName("a/b\\c:d*e?f\"g<h>i|j"), "abcdefghij");
  EXPECT_EQ(SanitizeFileName(std::string("a\0b", 3)), "ab");
  EXPECT_EQ(SanitizeFileName(" .Ünï\tx. "), " .Ünï\tx. ");
  // Only the last extension changes. None gets .onp, .odlp in any case becomes .onp, .onp in any
  // case stays, and b.c.txt becomes b.c.onp.
  for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"/a/b", "/a/b.onp"}, {"/a/b.ODLP", "/a/b.onp"}, {"/a/b.OnP", "/a/b.OnP"}, {"/a/b.c.txt", "/a/b.c.onp"}})
  {
    fs::path p = in;
    ForceDocumentExtension(p);
    EXPECT_EQ(p, out) << in;
  }
}

} // namespace
} // namespace odl::test
