#include <sys/stat.h>

#include "DocumentTestSupport.h"
#include "core/FileAccess.h"
#include "core/MsgTag.h"
#include "core/OperationReply.h"
#include "core/ParamIndex.h"
#include "documents/PatchDocument.h"
#include "documents/PresetActions.h"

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
    TempHome::SetUp();
    plug = DocumentOndrel::Make();
  }

  nlohmann::json Run(const nlohmann::json& request) { return Run(request.dump()); }
  nlohmann::json Run(const std::string& payload) { return RunPresetAction(*plug, payload).reply; }
  nlohmann::json Run(const char* payload) { return Run(std::string(payload)); }
  void Answer(const fs::path& p) { plug->dialogs->answers.push_back(p); }

  void SavePatchFile(const std::string& rel)
  {
    std::string error;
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
                     {{"operation", "loadMksMidForDump"}, {"status", "cancelled"}}}));

TEST_F(PresetActionsTest, RefreshSendsTheListingOnly)
{
  HandlePresetAction(*plug, R"({"operation":"refreshLibrary"})");
  EXPECT_TRUE(plug->Json(kMsgTagPresetActionResult).empty());
  const auto listings = plug->Json(kMsgTagPresetLibrary);
  ASSERT_EQ(listings.size(), 1u);
  EXPECT_EQ(listings[0]["patches"].back()["path"], "builtin:init");
  EXPECT_EQ(listings[0]["presetRoot"], root.string());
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
  Answer(root / GetParam().typed);
  HandlePresetAction(*plug, R"({"operation":"savePatch","defaultName":"My Sound"})");
  const auto replies = plug->Json(kMsgTagPresetActionResult);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0]["status"], "ok");
  EXPECT_EQ(replies[0]["fileRef"]["path"], GetParam().saved);
  EXPECT_TRUE(fs::is_regular_file(root / GetParam().saved));
  // The reply first, then the listing that holds the new file.
  ASSERT_EQ(plug->messages.size(), 2u);
  EXPECT_EQ(plug->messages[1].tag, kMsgTagPresetLibrary);
  const FileDialogRequest& req = plug->dialogs->requests.at(0);
  EXPECT_TRUE(req.save);
  EXPECT_EQ(req.fileName, "My Sound.onp");
  EXPECT_EQ(req.initialFolder, root);
  EXPECT_EQ(req.filters.at(0).pattern, "*.onp");
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveNames,
                         ::testing::Values(SaveCase{"Pad", "Pad.onp"}, SaveCase{"Pad.odlp", "Pad.onp"},
                                           SaveCase{"Pad.ONP", "Pad.ONP"}, SaveCase{"Pad.mid", "Pad.onp"},
                                           SaveCase{"sub/Pad.onp", "sub/Pad.onp"}));

TEST_F(PresetActionsTest, SaveOutsideTheLibraryIsExternalAndCannotBeLoadedBack)
{
  const fs::path outside = home / "elsewhere" / "x.onp";
  Answer(outside);
  const nlohmann::json reply = Run(R"({"operation":"savePatch"})");
  ASSERT_EQ(reply["status"], "ok");
  EXPECT_EQ(reply["fileRef"]["isExternal"], true);
  EXPECT_EQ(reply["fileRef"]["path"], outside.string());
  EXPECT_EQ(Run(nlohmann::json{{"operation", "loadPatch"}, {"path", outside.string()}}),
            Err("loadPatch", "Invalid patch path"));
}

TEST_F(PresetActionsTest, LoadPatchRepliesWithReferencesAndValues)
{
  plug->SetPlain(kUpperTone + kToneVcfCutoff, 800.0);
  SavePatchFile("Bass/Deep.onp");
  plug->SetPlain(kUpperTone + kToneVcfCutoff, 4000.0);
  const nlohmann::json reply = Run(R"({"operation":"loadPatch","path":"Bass\\Deep.onp"})");
  ASSERT_EQ(reply["status"], "ok") << reply.dump();
  EXPECT_EQ(reply["fileRef"], nlohmann::json({{"name", "Deep"}, {"path", "Bass/Deep.onp"}}));
  EXPECT_EQ(reply["upperTone"]["path"], "embedded:Bass/Deep.onp#upper");
  EXPECT_EQ(reply["lowerTone"]["path"], "embedded:Bass/Deep.onp#lower");
  EXPECT_EQ(reply["values"].size(), 180u);
  EXPECT_NEAR(plug->Plain(kUpperTone + kToneVcfCutoff), 800.0, 0.01);

  const nlohmann::json missing = Run(R"({"operation":"loadPatch","path":"Bass/None.onp"})");
  EXPECT_EQ(missing, Err("loadPatch", "Failed to open file: " + (root / "Bass/None.onp").string()));

  WriteText(root / "bad.onp", R"({"format":"com.ondrel.patch"})");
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
  EXPECT_EQ(reply["slot"], "Lower");
  EXPECT_EQ(reply["fileRef"]["path"], "embedded:t.onp#lower");
  EXPECT_TRUE(reply["values"].contains("30")); // into the upper tone
  EXPECT_FALSE(reply["values"].contains("79"));
  EXPECT_NEAR(plug->Plain(kUpperTone + kToneVcfResonance), 0.77, 1e-9);

  const nlohmann::json init = Run(R"({"operation":"loadTone","path":"builtin:init","slot":"lower"})");
  EXPECT_EQ(init["fileRef"],
            nlohmann::json({{"name", "Init"}, {"path", "embedded:builtin:init#upper"}, {"isEmbedded", true}}));
  EXPECT_TRUE(init["values"].contains("79"));
}

TEST_F(PresetActionsTest, ReadPatchDocumentsKeepsOrderAndSkipsNonStrings)
{
  SavePatchFile("one.onp");
  const nlohmann::json reply =
      Run(R"({"operation":"readPatchDocuments","paths":["builtin:init",3,"gone.onp","one.onp","../x"]})");
  ASSERT_EQ(reply["documents"].size(), 4u);
  EXPECT_EQ(reply["documents"][0]["path"], "builtin:init");
  EXPECT_EQ(reply["documents"][0]["document"]["metadata"]["name"], "Init");
  EXPECT_TRUE(reply["documents"][1]["document"].is_null());
  EXPECT_TRUE(IsPatchDocument(reply["documents"][2]["document"]));
  EXPECT_TRUE(reply["documents"][3]["document"].is_null());
  EXPECT_EQ(Run(R"({"operation":"readPatchDocuments","paths":"x"})")["documents"], nlohmann::json::array());
}

TEST_F(PresetActionsTest, BulkImportWritesOnlyIntoAcceptedFolders)
{
  const nlohmann::json patches = nlohmann::json::array({{{"name", "A/B"}, {"document", {{"n", 1}}}},
                                                        {{"name", "AB"}, {"document", {{"n", 2}}}},
                                                        {{"name", "/:*?"}, {"document", {{"n", 3}}}},
                                                        {{"name", "C"}}});
  // An arbitrary folder the page names is refused, and nothing is written.
  const fs::path foreign = home / "foreign";
  nlohmann::json req = {
      {"operation", "bulkImportComplete"}, {"patchFolderPath", foreign.string()}, {"patches", patches}};
  EXPECT_EQ(Run(req), Err("bulkImportComplete", "patchFolderPath is not a chosen destination folder"));
  EXPECT_FALSE(fs::exists(foreign));
  req["patchFolderPath"] = "relative/dir";
  EXPECT_EQ(Run(req)["status"], "error");

  // A folder inside the library is accepted.
  req["patchFolderPath"] = (root / "Dump 1").string();
  nlohmann::json reply = Run(req);
  ASSERT_EQ(reply["status"], "ok") << reply.dump();
  EXPECT_EQ(reply["patchesWritten"], 3);
  EXPECT_EQ(reply["patchDir"], (root / "Dump 1").string());
  EXPECT_EQ(ReadText(root / "Dump 1" / "AB.onp"), "{\n  \"n\": 2\n}\n");
  EXPECT_EQ(ReadText(root / "Dump 1" / "C.onp"), "{}\n");

  // The folder the picker handed out is accepted too, wherever it is.
  const fs::path dump = home / "dumps";
  fs::create_directories(dump);
  WriteText(home / "dump.syx", std::string("\xF0\x41\xF7", 3));
  Answer(home / "dump.syx");
  Answer(dump);
  reply = Run(R"({"operation":"importMksDump"})");
  ASSERT_EQ(reply["status"], "ok");
  EXPECT_EQ(reply["data"], "8EH3");
  EXPECT_EQ(reply["sourceName"], "dump");
  EXPECT_EQ(reply["patchFolderPath"], dump.string());
  EXPECT_EQ(plug->dialogs->requests.at(1).title, "Choose destination folder for Patches (.onp)");
  req["patchFolderPath"] = dump.string();
  EXPECT_EQ(Run(req)["patchesWritten"], 3);
  EXPECT_TRUE(fs::exists(dump / "AB.onp"));
}

TEST_F(PresetActionsTest, ImportsRefuseFifosAndFilesTooLargeForThePage)
{
  const fs::path fifo = home / "pipe.syx";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Answer(fifo);
  EXPECT_EQ(Run(R"({"operation":"loadMksMidForDump"})"),
            Err("loadMksMidForDump", "Failed to open file: " + fifo.string()));

  const fs::path big = home / "big.mid";
  WriteText(big, std::string(150 * 1024, 'x'));
  Answer(big);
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
  const nlohmann::json reply = Run(R"({"operation":"exportCurrentAsMid","data":"TVRoZA=="})");
  ASSERT_EQ(reply["status"], "ok");
  EXPECT_EQ(reply["filePath"], (home / GetParam().written).string());
  EXPECT_EQ(ReadText(home / GetParam().written), "MThd");
  EXPECT_EQ(plug->dialogs->requests.at(0).fileName, "Init.mid");
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportNames,
                         ::testing::Values(ExportCase{"a.SYX", "a.SYX"}, ExportCase{"a.midi", "a.midi"},
                                           ExportCase{"a.txt", "a.mid"}, ExportCase{"a", "a.mid"}));

TEST_F(PresetActionsTest, ExportOfNoBytesWritesAnEmptyFile)
{
  Answer(home / "e.mid");
  EXPECT_EQ(Run(R"({"operation":"exportCurrentAsMid","data":"=="})")["status"], "ok");
  EXPECT_TRUE(fs::is_regular_file(home / "e.mid"));
  EXPECT_EQ(fs::file_size(home / "e.mid"), 0u);
}

TEST(PresetActionHelpers, SanitizeAndForceExtension)
{
  EXPECT_EQ(SanitizeFileName("a/b\\c:d*e?f\"g<h>i|j"), "abcdefghij");
  EXPECT_EQ(SanitizeFileName(std::string("a\0b", 3)), "ab");
  EXPECT_EQ(SanitizeFileName(" .Ünï\tx. "), " .Ünï\tx. ");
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
