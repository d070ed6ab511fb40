// Every kind of save that the plug-in makes, each through the code that makes
// it (a preset action, a dialog's answer, a settings file's writer): aimed at
// a device, a FIFO, a socket or a folder, directly or through a link, it is
// refused and the node stays; under a file size limit smaller than its data
// it fails, the old file stays whole and the process goes on. The
// standalone's own saves have the same table in the standalone's tests.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "DocumentTestSupport.h"
#include "core/DumpHandOffs.h"
#include "core/MsgTag.h"
#include "core/OndrelConfig.h"
#include "documents/FactoryPresets.h"
#include "documents/PresetActions.h"
#include "editor/PageFile.h"
#include "editor/UIPrefsFile.h"
#include "editor/WindowStateFile.h"
#include "support/PrivateLogFolder.h"
#include "support/SaveTargetChecks.h"
#include "tests/support/CaseName.h"

namespace fs = std::filesystem;

namespace odl::test
{
namespace
{

struct SaveContext
{
  DocumentOndrel* plug; // for the kinds made by the plug-in object
  fs::path home;
  fs::path root; // the library
  fs::path log;
};

std::string Message(const nlohmann::json& reply)
{
  return reply.value("message", std::string());
}

std::string LogText(const SaveContext& c)
{
  std::ifstream in(c.log, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One DAT message of the given length: F0 41 42, the unit, data, F7.
std::vector<uint8_t> DatMessage(size_t length)
{
  std::vector<uint8_t> dat(length, 0x10);
  dat[0] = 0xF0;
  dat[1] = 0x41;
  dat[2] = 0x42;
  dat[3] = 0x00;
  dat.back() = 0xF7;
  return dat;
}

const FactoryPresetRow kPresetRows[] = {{"Demo/Kept A.onp", "{}"}, {"Demo/Kept B.onp", "{}"}};

struct SaveKind
{
  const char* name;
  fs::path (*target)(const SaveContext&);
  std::string (*save)(SaveContext&, const fs::path& target);
  bool answers; // false: only the log is told
  bool byThePlugIn = false;
};

const SaveKind kKinds[] = {
    {"PatchSave", [](const SaveContext& c) { return c.root / "Saved.onp"; },
     [](SaveContext& c, const fs::path& t)
     {
       c.plug->dialogs->answers.push_back(t);
       return Message(RunPresetAction(*c.plug, R"({"operation":"savePatch"})").reply);
     },
     true, true},
    {"ExportAsMidiFile", [](const SaveContext& c) { return c.root / "Export.mid"; },
     [](SaveContext& c, const fs::path& t)
     {
       c.plug->dialogs->answers.push_back(t);
       const std::string bytes(4096, '\x42');
       const nlohmann::json request = {{"operation", "exportCurrentAsMid"},
                                       {"data", iplug::Base64Encode(bytes.data(), bytes.size())}};
       return Message(RunPresetAction(*c.plug, request.dump()).reply);
     },
     true, true},
    {"BulkImportPatch", [](const SaveContext& c) { return c.root / "Dump" / "Imported.onp"; },
     [](SaveContext& c, const fs::path& t)
     {
       const nlohmann::json patch = {{"name", "Imported"}, {"document", {{"name", std::string(64, 'n')}}}};
       const nlohmann::json request = {{"operation", "bulkImportComplete"},
                                       {"patchFolderPath", t.parent_path().string()},
                                       {"patches", nlohmann::json::array({patch})}};
       return Message(RunPresetAction(*c.plug, request.dump()).reply);
     },
     true, true},
    {"ReceivedDumpAsMidiFile", [](const SaveContext& c) { return c.home / "Backup.mid"; },
     [](SaveContext&, const fs::path& t)
     {
       return Message(DispatchMks80DumpAsMidiFile(DatMessage(69), 1,
                                                  [t](const std::string&, fs::path& chosen)
                                                  {
                                                    chosen = t;
                                                    return true;
                                                  }));
     },
     true},
    {"MidiMapSaveAs", [](const SaveContext& c) { return c.root / "Map.odm"; },
     [](SaveContext& c, const fs::path& t)
     {
       c.plug->dialogs->answers.push_back(t);
       c.plug->SaveMidiMapFileAs();
       const auto replies = c.plug->Json(kMsgTagMidiLearnActionResult);
       return replies.empty() ? std::string() : Message(replies.back());
     },
     true, true},
    {"DefaultMidiMap", [](const SaveContext&) { return Ondrel::DefaultMidiMapPath(); },
     [](SaveContext& c, const fs::path&)
     {
       c.plug->SaveDefaultMidiMap();
       const auto replies = c.plug->Json(kMsgTagMidiLearnActionResult);
       return replies.empty() ? std::string() : Message(replies.back());
     },
     true, true},
    {"UIPreferences", [](const SaveContext&) { return UIPrefsFile::DefaultPath(); },
     [](SaveContext& c, const fs::path& t)
     {
       std::string kept;
       UIPrefsFile::Save(t, R"({"lang":"en","knobMode":"pickup","theme":"dark"})", kept);
       return LogText(c);
     },
     false},
    {"EditorSize", [](const SaveContext&) { return WindowStateFile::DefaultPath(); },
     [](SaveContext& c, const fs::path& t)
     {
       WindowStateFile file;
       file.SetPath(t);
       file.Record(1300, 820, 0);
       file.Save(true, 0);
       return LogText(c);
     },
     false},
    {"EditorPage", [](const SaveContext& c) { return c.home / ".config" / "Ondrel" / "web" / "index.html"; },
     [](SaveContext&, const fs::path& t)
     {
       const std::string page(100000, 'p');
       std::string error;
       PageFile::Extract(t, page, error);
       return error;
     },
     true},
    {"FactoryPresetState", [](const SaveContext& c) { return c.home / ".config" / "Ondrel" / "factory-presets.json"; },
     [](SaveContext& c, const fs::path& t)
     {
       for (const FactoryPresetRow& row : kPresetRows)
       {
         fs::create_directories((c.root / row.path).parent_path());
         std::ofstream(c.root / row.path, std::ios::binary) << row.document;
       }
       FactoryPresets(c.root, t, kPresetRows, std::size(kPresetRows));
       return LogText(c);
     },
     false},
};

class SaveKindsTest : public TempHome
{
protected:
  // Made before any child process is, and only for the kinds that need it.
  SaveContext Context(const SaveKind& kind)
  {
    if (kind.byThePlugIn && !plug)
      plug = DocumentOndrel::Make();
    return {plug.get(), home, root, log.Dir() / "tmp" / "ondrel.log"};
  }

  PrivateLogFolder log{"odl-save-kinds-"};
  std::unique_ptr<DocumentOndrel> plug;
};

class SaveOntoANode : public SaveKindsTest, public ::testing::WithParamInterface<std::tuple<SaveKind, NodeCase>>
{
};

TEST_P(SaveOntoANode, IsRefusedAndTheNodeStays)
{
  const auto& [kind, node] = GetParam();
  SaveContext context = Context(kind);
  ExpectRefusedAndNodeKept(node, kind.target(context), [&](const fs::path& t) { return kind.save(context, t); });
}

INSTANTIATE_TEST_SUITE_P(Kinds, SaveOntoANode,
                         ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(NonRegularNodes())),
                         [](const auto& info)
                         { return CaseName(std::get<0>(info.param).name, std::get<1>(info.param).name); });

class SaveUnderAFileSizeLimit : public SaveKindsTest, public ::testing::WithParamInterface<SaveKind>
{
};

TEST_P(SaveUnderAFileSizeLimit, FailsAndKeepsTheOldFile)
{
  const SaveKind& kind = GetParam();
  SaveContext context = Context(kind);
  ExpectFailureUnderFileSizeLimit(
      kind.target(context), [&](const fs::path& t) { return kind.save(context, t); }, kind.answers);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SaveUnderAFileSizeLimit, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return CaseName(info.param.name); });

// A save whose file its reader would refuse by its size is refused, and the
// old file stays whole: a patch document from a 20 KB message nested 200 deep
// (its indentation makes a file of almost 4 MB, where a patch file is read up
// to 1 MB), and MIDI files larger than a dump file the page is handed.
struct OversizedSave
{
  const char* name;
  fs::path (*target)(const SaveContext&);
  std::string (*save)(SaveContext&, const fs::path& target);
  size_t readLimit;
  bool byThePlugIn = false;
};

// DAT messages of 255 bytes each, one after the other.
std::vector<uint8_t> DatMessages(int count)
{
  std::vector<uint8_t> bytes;
  for (int i = 0; i < count; ++i)
  {
    const std::vector<uint8_t> dat = DatMessage(255);
    bytes.insert(bytes.end(), dat.begin(), dat.end());
  }
  return bytes;
}

const OversizedSave kOversizedSaves[] = {
    {"BulkImportPatch", [](const SaveContext& c) { return c.root / "Dump" / "Imported.onp"; },
     [](SaveContext& c, const fs::path& t)
     {
       nlohmann::json notes = std::vector<int>(9000, 0);
       for (int i = 0; i < 200; ++i)
         notes = nlohmann::json{{"a", std::move(notes)}};
       const nlohmann::json patch = {{"name", "Imported"}, {"document", {{"notes", notes}}}};
       const nlohmann::json request = {{"operation", "bulkImportComplete"},
                                       {"patchFolderPath", t.parent_path().string()},
                                       {"patches", nlohmann::json::array({patch})}};
       return Message(RunPresetAction(*c.plug, request.dump()).reply);
     },
     size_t{1} << 20, true},
    {"ExportAsMidiFile", [](const SaveContext& c) { return c.root / "Export.mid"; },
     [](SaveContext& c, const fs::path& t)
     {
       c.plug->dialogs->answers.push_back(t);
       const std::string bytes(kMaxDumpFileBytes + 1, '\x42');
       const nlohmann::json request = {{"operation", "exportCurrentAsMid"},
                                       {"data", iplug::Base64Encode(bytes.data(), bytes.size())}};
       return Message(RunPresetAction(*c.plug, request.dump()).reply);
     },
     kMaxDumpFileBytes, true},
    {"ReceivedDumpAsMidiFile", [](const SaveContext& c) { return c.home / "Backup.mid"; },
     [](SaveContext&, const fs::path& t)
     {
       const int count = static_cast<int>(kMaxDumpFileBytes / 255 + 1);
       return Message(DispatchMks80DumpAsMidiFile(DatMessages(count), count,
                                                  [t](const std::string&, fs::path& chosen)
                                                  {
                                                    chosen = t;
                                                    return true;
                                                  }));
     },
     kMaxDumpFileBytes},
};

class SaveLargerThanItsReaderTakes : public SaveKindsTest, public ::testing::WithParamInterface<OversizedSave>
{
};

TEST_P(SaveLargerThanItsReaderTakes, IsRefusedAndTheOldFileStays)
{
  const OversizedSave& kind = GetParam();
  if (kind.byThePlugIn && !plug)
    plug = DocumentOndrel::Make();
  SaveContext context{plug.get(), home, root, log.Dir() / "tmp" / "ondrel.log"};
  const fs::path target = kind.target(context);
  fs::create_directories(target.parent_path());
  std::ofstream(target, std::ios::binary) << "old\n";
  const int entries = EntriesOf(target.parent_path());
  const std::string told = kind.save(context, target);
  EXPECT_NE(told.find("File too large to be read back (more than " + std::to_string(kind.readLimit) +
                      " bytes): " + target.string()),
            std::string::npos)
      << "told: " << told;
  EXPECT_EQ(ReadText(target), "old\n");
  EXPECT_EQ(EntriesOf(target.parent_path()), entries) << "a file was left beside it";
}

INSTANTIATE_TEST_SUITE_P(Kinds, SaveLargerThanItsReaderTakes, ::testing::ValuesIn(kOversizedSaves),
                         [](const auto& info) { return CaseName(info.param.name); });

// The factory presets are written by a path of their own (a temporary file
// linked into place): a preset larger than the limit is not written, no
// temporary file is left, and the next start tries again.
TEST_F(SaveKindsTest, FactoryPresetsLargerThanTheFileSizeLimitAreLeftForTheNextStart)
{
  const std::string document = "{\"name\": \"" + std::string(200, 'x') + "\"}";
  const FactoryPresetRow rows[] = {{"Bank/One.onp", document.c_str()}, {"Bank/Two.onp", document.c_str()}};
  fs::create_directories(root / "Bank");
  const fs::path state = home / "factory-presets.json";
  const int code = RunUnderFileSizeLimit(kSmallFileSizeLimit,
                                         [&] { return FactoryPresets(root, state, rows, std::size(rows)).copied; });
  EXPECT_NE(code, 128 + SIGXFSZ) << "a preset was written past the limit and its signal ended the process";
  EXPECT_EQ(code, 0) << "presets counted as copied";
  EXPECT_EQ(EntriesOf(root / "Bank"), 0);
  EXPECT_EQ(FactoryPresets(root, state, rows, std::size(rows)).copied, 2);
  EXPECT_EQ(ReadText(root / "Bank" / "One.onp"), document);
}

} // namespace
} // namespace odl::test
