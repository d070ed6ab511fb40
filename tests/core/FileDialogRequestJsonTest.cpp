// The dialog request as it travels to the editor helper, and the plug-in's
// side of the helper's dialogs when there is no helper to ask.

#include <gtest/gtest.h>

#include <memory>

#include "core/FileDialogRequestJson.h"
#include "core/HelperFileDialogs.h"
#include "support/RecordingWebViewBackend.h"
#include "tests/support/CaseName.h"

namespace
{

using odl::DecodeFileDialogRequest;
using odl::EncodeFileDialogRequest;
using odl::FileDialogRequest;

// Dump kind as a save dialog: the name gains the kind's "mid" extension, and the filters come from
// the kind, which are the dump patterns followed by a catch-all.
TEST(FileDialogRequestJson, NonAsciiNamesTravelAsUtf8AndComeBackUnchanged)
{
  // "Größe 音色" and a folder with a Japanese name.
  const std::string name = "Gr\xC3\xB6\xC3\x9F"
                           "e \xE9\x9F\xB3\xE8\x89\xB2";
  const std::filesystem::path folder = "/home/u/\xE3\x83\x97\xE3\x83\xAA\xE3\x82\xBB\xE3\x83\x83\xE3\x83\x88";
  FileDialogRequest r = odl::MakeFileDialogRequest(odl::kDialogDump, true, folder, name);
  const std::string json = EncodeFileDialogRequest(r);
  // UTF-8 as it is, on one line (the helper reads framed bytes; no escapes needed).
  EXPECT_NE(json.find(name + ".mid"), std::string::npos) << json;
  EXPECT_NE(json.find(folder.string()), std::string::npos) << json;
  // The encoded request must stay on a single line, so no newline may appear anywhere in it.
  EXPECT_EQ(json.find('\n'), std::string::npos);

  FileDialogRequest back;
  // Decoding must restore every field that was set, including the derived extension and both
  // filters.
  ASSERT_TRUE(DecodeFileDialogRequest(json, back));
  EXPECT_FALSE(back.pickFolder);
  EXPECT_TRUE(back.save);
  EXPECT_EQ(back.fileName, name + ".mid");
  EXPECT_EQ(back.initialFolder, folder);
  EXPECT_EQ(back.defaultExtension, "mid");
  ASSERT_EQ(back.filters.size(), 2u);
  EXPECT_EQ(back.filters[0].name, "MKS-80 Dump (*.mid;*.syx)");
  EXPECT_EQ(back.filters[0].pattern, "*.mid;*.midi;*.syx");
  EXPECT_EQ(back.filters[1].pattern, "*.*");
}

// A folder request has no filters, and its non-ASCII title must survive the round trip byte for
// byte.
TEST(FileDialogRequestJson, FolderRequestKeepsItsTitle)
{
  const FileDialogRequest r = odl::MakeFolderRequest("/tmp", "Ziel f\xC3\xBCr Dumps");
  FileDialogRequest back;
  ASSERT_TRUE(DecodeFileDialogRequest(EncodeFileDialogRequest(r), back));
  EXPECT_TRUE(back.pickFolder);
  EXPECT_EQ(back.title, "Ziel f\xC3\xBCr Dumps");
  EXPECT_TRUE(back.filters.empty());
}

// A folder path with an invalid UTF-8 byte must still encode and decode.
TEST(FileDialogRequestJson, InvalidUtf8InAFolderIsReplacedNotFatal)
{
  FileDialogRequest r = odl::MakeFolderRequest(std::string("/tmp/bad\xFF"), "");
  FileDialogRequest back;
  ASSERT_TRUE(DecodeFileDialogRequest(EncodeFileDialogRequest(r), back));
  // The bad byte comes back as the three-byte sequence shown, and the rest of the path is
  // unchanged.
  EXPECT_EQ(back.initialFolder.string(), "/tmp/bad\xEF\xBF\xBD");
}

class MalformedRequest : public ::testing::TestWithParam<const char*>
{
};

// Each parameter is either not a JSON object or has a field of the wrong type. Decoding must
// return false and leave the target request as it was, so a refused text never half-fills it.
TEST_P(MalformedRequest, IsRefusedAndLeavesTheRequestAlone)
{
  FileDialogRequest r;
  r.title = "kept";
  EXPECT_FALSE(DecodeFileDialogRequest(GetParam(), r));
  EXPECT_EQ(r.title, "kept");
}

// ValueName turns each malformed text into a readable case name.
INSTANTIATE_TEST_SUITE_P(Texts, MalformedRequest,
                         ::testing::Values("", "not json", "[]", "\"text\"", R"({"save":1})", R"({"folder":"yes"})",
                                           R"({"filters":{}})", R"({"filters":[["only a name"]]})",
                                           R"({"filters":[[1,2]]})", R"({"fileName":5})", R"({"initialFolder":null})"),
                         odl::test::ValueName());

TEST(HelperFileDialogs, WithoutAnEditorHelperEveryDialogIsCancelled)
{
  std::shared_ptr<iplug::IWebViewBackend> backend;
  // The factory captures the pointer by reference, so the test can change the backend after
  // construction; an empty pointer means there is no web view at all.
  odl::HelperFileDialogs dialogs([&backend] { return backend; });
  std::filesystem::path out = "/unchanged";
  // With no backend the save dialog reports a cancel, and out keeps its value.
  EXPECT_FALSE(dialogs.RunFileDialog(odl::kDialogPatch, true, "/tmp", "x", out));
  // Another kind of web view (the recording one) cannot show a dialog either.
  backend = std::make_shared<odl::test::RecordingWebViewBackend>();
  EXPECT_FALSE(dialogs.PickFolder("/tmp", "", out));
  EXPECT_EQ(out, "/unchanged");
}

} // namespace
