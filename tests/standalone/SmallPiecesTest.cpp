// The standalone program's small rules: the MKS-80 port file and the PNG
// encoder.

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "standalone/PngFile.h"
#include "standalone/StandaloneMidiPortsFile.h"

namespace fs = std::filesystem;
using namespace odl::app;

// name labels the case and its folder. text is the file's content. loads is what Load must return,
// and hasError whether it must fill error. in and out are the fields expected afterwards.
struct PortFileCase
{
  const char* name;
  const char* text; // nullptr: no file
  bool loads;
  bool hasError;
  std::string in, out;
};

class StandaloneMidiPortsFileTable : public testing::TestWithParam<PortFileCase>
{
};

TEST_P(StandaloneMidiPortsFileTable, Loads)
{
  const PortFileCase& c = GetParam();
  // The case name and pid keep each case's folder apart, and the remove_all below clears leftovers
  // from an earlier run.
  const fs::path dir = fs::temp_directory_path() / ("odl_portfile_" + std::string(c.name) + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path path = dir / "standalone-midi.json";
  if (c.text)
    std::ofstream(path) << c.text;
  StandaloneMidiPortsFile f;
  std::string error;
  // A missing file gives false with no error message, while broken or non-object JSON gives false
  // with one.
  EXPECT_EQ(f.Load(path, error), c.loads);
  EXPECT_EQ(!error.empty(), c.hasError) << error;
  EXPECT_EQ(f.in, c.in);
  // In numberIn, a non-string "in" is left empty while "out" is still read and Load returns true.
  EXPECT_EQ(f.out, c.out);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Files, StandaloneMidiPortsFileTable,
                         testing::Values(PortFileCase{"missing", nullptr, false, false, "", ""},
                                         PortFileCase{"both", R"({"in": "MKS In 24:0", "out": "MKS Out 24:0"})", true,
                                                      false, "MKS In 24:0", "MKS Out 24:0"},
                                         PortFileCase{"outOnly", R"({"in": "", "out": "MKS Out"})", true, false, "",
                                                      "MKS Out"},
                                         PortFileCase{"numberIn", R"({"in": 5, "out": "X"})", true, false, "", "X"},
                                         PortFileCase{"notObject", R"(["in", "out"])", false, true, "", ""},
                                         PortFileCase{"broken", R"({"in": )", false, true, "", ""}),
                         [](const testing::TestParamInfo<PortFileCase>& i) { return std::string(i.param.name); });

TEST(StandaloneMidiPortsFile, SaveWritesBothNamesIndented)
{
  const fs::path dir = fs::temp_directory_path() / ("odl_portsave" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The initializer sets in, then out.
  StandaloneMidiPortsFile f{"", "MKS Out"};
  std::string error;
  ASSERT_TRUE(f.Save(dir / "standalone-midi.json", error)) << error;
  std::ifstream in(dir / "standalone-midi.json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The exact text expected: a two-space indent, in before out, and a trailing newline.
  EXPECT_EQ(text, "{\n  \"in\": \"\",\n  \"out\": \"MKS Out\"\n}\n");
  fs::remove_all(dir);
}

TEST(PngFile, EncodesAndRefusesEmptyPictures)
{
  // A 3 x 2 white RGBA picture. The stride of 12 is 3 pixels of 4 bytes each.
  std::vector<uint8_t> rgba(4 * 3 * 2, 0xFF), out;
  ASSERT_TRUE(PngFile::Encode(rgba.data(), 3, 2, 12, out));
  // More than 24 bytes, so that the header bytes read below exist.
  ASSERT_GT(out.size(), 24u);
  EXPECT_EQ(0, std::memcmp(out.data(), "\x89PNG\r\n\x1a\n", 8));
  // Width and height in the header, big-endian.
  EXPECT_EQ(out[19], 3);
  // Height occupies bytes 20 to 23, so 2 appears at byte 23.
  EXPECT_EQ(out[23], 2);
  EXPECT_FALSE(PngFile::Encode(rgba.data(), 0, 2, 12, out));
  // 8 bytes per row is less than the 3 x 4 that three pixels need.
  EXPECT_FALSE(PngFile::Encode(rgba.data(), 3, 2, 8, out)); // stride too short
  std::string error;
  // Under a plain file: no folder can be made there, not even by root.
  const fs::path file = fs::temp_directory_path() / ("odl_png_file" + std::to_string(getpid()));
  std::ofstream(file) << "x";
  // Write must fail and fill error instead of leaving it empty.
  EXPECT_FALSE(PngFile::Write((file / "x.png").string(), rgba.data(), 3, 2, 12, error));
  fs::remove(file);
  EXPECT_FALSE(error.empty());
}
