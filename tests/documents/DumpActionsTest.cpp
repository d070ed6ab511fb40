// The dump preset actions through the dispatcher: a dump received from the
// device becomes a MIDI file through the save dialog, or patch documents in
// the folder picked for them.

#include "DocumentTestSupport.h"
#include "core/MsgTag.h"
#include "core/OperationReply.h"
#include "documents/PresetActions.h"
#include "platform/Base64.h"

namespace fs = std::filesystem;

namespace odl::test
{
namespace
{

// Returning a vector lets the loop in ReceiveDump list these next to Dat's vectors in one
// initializer list.
std::vector<uint8_t> Message(std::initializer_list<uint8_t> bytes)
{
  return std::vector<uint8_t>(bytes);
}

// A DAT message on unit 1 whose 248 data bytes are the value.
std::vector<uint8_t> Dat(uint8_t value)
{
  // Sized first: GCC 12 at -O3 misreads an insert after an initializer list.
  std::vector<uint8_t> m(5 + 248, value);
  // The head overwrites the first five of the 253 bytes filled with the value.
  const uint8_t head[5] = {0xF0, 0x41, 0x42, 0x01, 0x20};
  std::copy(head, head + 5, m.begin());
  // The checksum makes the 248 data bytes plus itself a multiple of 128. For the value 10: 2480
  // mod 128 is 48, the checksum is 80, and 2560 is 20 times 128. The outer mod turns 128 into 0
  // when the sum is already a multiple.
  m.push_back(static_cast<uint8_t>((128 - (248 * value) % 128) % 128));
  m.push_back(0xF7);
  return m;
}

class DumpActionsTest : public TempHome
{
protected:
  void SetUp() override
  {
    // The home folder must exist before the plugin is made. If it cannot be made, SetUp throws and
    // no plugin is made.
    TempHome::SetUp();
    plug = DocumentOndrel::Make();
  }

  // WSF, two DAT messages and EOF from the device, taken by one idle tick.
  void ReceiveDump()
  {
    // Each byte list becomes a vector, so the four messages can go through one loop.
    for (const auto& m : {Message({0xF0, 0x41, 0x40, 0x01, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0x00, 0xF7}),
                          Dat(10), Dat(20), Message({0xF0, 0x41, 0x45, 0x01, 0x20, 0xF7})})
      plug->DirectSysEx(iplug::ISysEx(0, m.data(), static_cast<int>(m.size())));
    // One tick must turn the four messages into exactly one offer to the page.
    plug->OnIdle();
    const auto offers = plug->Json(kMsgTagPresetActionResult);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0]["operation"], "mksBulkDumpAvailable");
  }

  // The request goes through the dispatcher as JSON text, and only the reply part of the result is
  // kept.
  nlohmann::json Run(const nlohmann::json& request) { return RunPresetAction(*plug, request.dump()).reply; }

  std::unique_ptr<DocumentOndrel> plug;
};

TEST_F(DumpActionsTest, AMidChoiceWritesTheFileChosenInTheDumpSaveDialog)
{
  ReceiveDump();
  // The answer ends in .syx, but the file written ends in .mid, so the chosen extension gives way
  // to the format chosen.
  plug->dialogs->answers.push_back(home / "out" / "backup.syx");
  const nlohmann::json reply = Run({{"operation", "mksBulkDumpFormatChoice"}, {"choice", "mid"}});
  const fs::path written = home / "out" / "backup.mid";
  EXPECT_EQ(reply, (nlohmann::json{{"operation", "mksBulkDumpFormatChoice"},
                                   {"status", "ok"},
                                   {"filePath", written.string()},
                                   {"datMessages", 2}}));
  EXPECT_EQ(fs::file_size(written), 22u + 7 + 15 + 2 * 259 + 9 + 4);
  ASSERT_EQ(plug->dialogs->requests.size(), 1u);
  const FileDialogRequest& r = plug->dialogs->requests[0];
  EXPECT_TRUE(r.save);
  EXPECT_FALSE(r.pickFolder);
  // root is home/Documents/Ondrel, as TempHome sets it up.
  EXPECT_EQ(r.initialFolder, root);
  // rfind at position 0 returning 0 is a prefix check on the suggested name.
  EXPECT_EQ(r.fileName.rfind("MKS-80-Backup-", 0), 0u) << r.fileName;
}

TEST_F(DumpActionsTest, APatchToneChoiceHandsOverAFolderThatTheImportMayWriteInto)
{
  ReceiveDump();
  const fs::path folder = home / "dump-patches";
  fs::create_directories(folder);
  plug->dialogs->answers.push_back(folder);
  const nlohmann::json reply = Run({{"operation", "mksBulkDumpFormatChoice"}, {"choice", "patchTone"}});
  ASSERT_EQ(reply["status"], "ok");
  EXPECT_EQ(reply["operation"], "importMksDump");
  EXPECT_EQ(reply["patchFolderPath"], folder.string());
  std::vector<uint8_t> frames;
  EXPECT_TRUE(iplug::Base64Decode(reply["data"].get<std::string>(), frames));
  // Each DAT from Dat is 255 bytes long (a 5-byte head, 248 data bytes, the checksum and the end
  // byte), and two of them were received.
  EXPECT_EQ(frames.size(), 2u * 255u);
  EXPECT_TRUE(plug->dialogs->requests.at(0).pickFolder);
  EXPECT_EQ(plug->dialogs->requests.at(0).title, "Choose destination folder for received MKS-80 Patches (.onp)");

  // The page sends the converted documents back into the picked folder.
  const nlohmann::json document = {{"format", "com.ondrel.patch"},
                                   {"formatVersion", 1},
                                   {"kind", "patch"},
                                   {"patch", {{"params", nlohmann::json::object()}}}};
  // One patch named "11" must become 11.onp in the folder the dump action handed over.
  const nlohmann::json done = Run({{"operation", "bulkImportComplete"},
                                   {"patchFolderPath", folder.string()},
                                   {"patches", {{{"name", "11"}, {"document", document}}}}});
  EXPECT_EQ(done["status"], "ok") << done.dump();
  EXPECT_TRUE(fs::exists(folder / "11.onp"));
}

TEST_F(DumpActionsTest, TheTransferActionsAnswerThroughTheDispatcher)
{
  // With no dump received, these calls still answer. The current sound goes out as 5 SysEx
  // messages.
  EXPECT_EQ(Run({{"operation", "dumpCurrentToMidi"}}),
            (nlohmann::json{{"operation", "dumpCurrentToMidi"}, {"status", "ok"}, {"sysexMessages", 5}}));
  EXPECT_EQ(Run({{"operation", "dumpMidFileStart"}}),
            (nlohmann::json{{"operation", "dumpMidFileStart"}, {"status", "error"}, {"message", "Empty payload"}}));
  // A format choice made before any dump arrived is cancelled, and no dialog is opened.
  EXPECT_EQ(Run({{"operation", "mksBulkDumpFormatChoice"}, {"choice", "mid"}}),
            (nlohmann::json{{"operation", "mksBulkDumpFormatChoice"}, {"status", "cancelled"}}));
  // This operation gives a null reply.
  EXPECT_TRUE(Run({{"operation", "requestMksBulkDump"}}).is_null());
  EXPECT_TRUE(plug->dialogs->requests.empty());
}

} // namespace
} // namespace odl::test
