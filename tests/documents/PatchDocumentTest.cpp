/*
 * Checks the patch document format from both ends. BuildPatchDocument turns a plugin's stored
 * parameters into JSON with a fixed header and three params sections (patch, toneA, toneB), and
 * PatchDocumentText prints it. LoadPatchDocument applies a document back, and IsPatchDocument
 * judges a JSON value by its top-level format and kind. Each test makes its own plugin, so no
 * state passes between tests.
 */
#include <cmath>
#include <set>

#include "DocumentTestSupport.h"
#include "core/FileAccess.h"
#include "core/ParamIndex.h"
#include "documents/DocumentApplier.h"
#include "documents/PatchDocument.h"
#include "tests/support/CaseName.h"

namespace odl::test
{
namespace
{

// ASSERT_TRUE returns from this helper at the first value that is not a float, so get<double> is
// never reached for it. An integer also fails is_number_float, so whole numbers must be written as
// 1.0, not 1.
void ExpectAllUnit(const nlohmann::json& params)
{
  for (const auto& [key, value] : params.items())
  {
    ASSERT_TRUE(value.is_number_float()) << key;
    EXPECT_GE(value.get<double>(), 0.0) << key;
    EXPECT_LE(value.get<double>(), 1.0) << key;
  }
}

TEST(PatchDocument, ShapeOfAWrittenDocument)
{
  auto plug = DocumentOndrel::Make();
  // Values at the ends of their ranges and a few out-of-the-way ones.
  plug->SetPlain(kUpperTone + kToneVcfCutoff, 30000.0);
  // The checks below expect tune -100 stored as 0.0 and volume 12 as 1.0, which pins both ends of
  // the normalized range.
  plug->SetPlain(kTune, -100.0);
  plug->SetPlain(kPatchVolume, 12.0);
  const nlohmann::json doc = BuildPatchDocument(*plug);

  EXPECT_EQ(doc["format"], "com.ondrel.patch");
  EXPECT_EQ(doc["formatVersion"], 1);
  EXPECT_EQ(doc["kind"], "patch");
  EXPECT_EQ(doc["createdWith"]["name"], "Ondrel");
  EXPECT_EQ(doc["createdWith"]["version"], "1.0.16");
  // The 78 patch-level keys are the same count the key-table test expects.
  EXPECT_EQ(doc["patch"]["params"].size(), 78u);
  for (const char* tone : {"toneA", "toneB"})
  {
    EXPECT_EQ(doc["patch"][tone]["modelRevision"], "rev4");
    EXPECT_EQ(doc["patch"][tone]["params"].size(), 51u);
    ExpectAllUnit(doc["patch"][tone]["params"]);
  }
  ExpectAllUnit(doc["patch"]["params"]);
  EXPECT_EQ(doc["patch"]["params"]["patch.volume"], 1.0);
  EXPECT_EQ(doc["patch"]["params"]["patch.tune"], 0.0);

  const std::string text = PatchDocumentText(doc);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  // The last character is a newline and the one before it is not, so the text ends in exactly one
  // newline.
  EXPECT_NE(text[text.size() - 2], '\n');
  // Top-level keys print in sorted order, as an ordered JSON object gives them: createdWith,
  // format, formatVersion, kind, patch.
  EXPECT_LT(text.find("\"createdWith\""), text.find("\"format\""));
  EXPECT_LT(text.find("\"formatVersion\""), text.find("\"kind\""));
  EXPECT_LT(text.find("\"kind\""), text.find("\"patch\""));
  EXPECT_NE(text.find("\n  \"format\": \"com.ondrel.patch\""), std::string::npos); // two-space indent
  EXPECT_NE(text.find("\"patch.unisonDetune\": 0.0"), std::string::npos);          // floats, even when whole
}

TEST(PatchDocument, MappingExamples)
{
  auto plug = DocumentOndrel::Make();
  plug->SetPlain(kKeyMode, 3); // Dual
  plug->SetPlain(kSplitPoint, 60);
  plug->SetPlain(kAssignMode, 3); // Poly-1
  const nlohmann::json params = BuildPatchDocument(*plug)["patch"]["params"];
  // Choice values become fractions: key mode 3 gives 1.0, assign mode 3 gives 0.75 and split point
  // 60 gives 39/87.
  EXPECT_EQ(params["patch.keyMode"].get<double>(), 1.0);
  EXPECT_DOUBLE_EQ(params["patch.splitPoint"].get<double>(), 39.0 / 87.0);
  EXPECT_DOUBLE_EQ(params["patch.assignMode"].get<double>(), 0.75);
  EXPECT_EQ(params.count("patch.fx3.p5"), 1u);
}

TEST(PatchDocument, SettingsOutsideTheSoundChangeNothing)
{
  auto plug = DocumentOndrel::Make();
  const nlohmann::json before = BuildPatchDocument(*plug);
  // Master level, polyphony, oversampling, an effect bypass, the chain lock and a CC mapping all
  // change, yet the document must equal the one built before.
  plug->SetPlain(kMaster, -3.0);
  plug->SetPlain(kPolyphony, 4);
  plug->SetPlain(kOversampling, 2);
  plug->SetPlain(kFxBypassBase + 2, 1);
  plug->SetPlain(kFxChainLock, 1);
  plug->SetPlain(CcMapIndex(29), 74);
  EXPECT_EQ(BuildPatchDocument(*plug), before);
}

TEST(PatchDocument, RoundTripThroughAFile)
{
  auto a = DocumentOndrel::Make();
  // A spread of values over every stored parameter.
  nlohmann::json values;
  const nlohmann::json base = BuildPatchDocument(*a);
  nlohmann::json doc = base;
  // k keeps counting across all three sections, so neighbouring keys differ: k = 1 gives 0.137, k
  // = 7 gives 0.959, k = 8 wraps to 0.096.
  int k = 0;
  for (auto* section : {&doc["patch"]["params"], &doc["patch"]["toneA"]["params"], &doc["patch"]["toneB"]["params"]})
    for (auto& [key, value] : section->items())
      value = std::fmod(0.137 * ++k, 1.0);
  LoadPatchDocument(*a, doc, values);
  // The reference is the document rebuilt after loading, not the edited one, so the file trip is
  // measured against what the plugin holds.
  const nlohmann::json saved = BuildPatchDocument(*a);

  std::filesystem::path folder;
  ASSERT_NO_THROW(folder = MakePrivateFolder("odl-rt"));
  const std::filesystem::path file = folder / "x.onp";
  std::string error;
  ASSERT_TRUE(WriteJsonToFile(file, saved, error)) << error;
  nlohmann::json read;
  ASSERT_TRUE(ReadJsonFile(file, read, error)) << error;
  std::filesystem::remove_all(folder);

  auto b = DocumentOndrel::Make();
  LoadPatchDocument(*b, read, values);
  EXPECT_EQ(BuildPatchDocument(*b), saved);
  for (int i = 0; i < kNumSynthParams; ++i)
    EXPECT_NEAR(a->Plain(i), b->Plain(i), 1e-9 * (1.0 + std::fabs(a->Plain(i)))) << i;
}

struct CheckCase
{
  const char* text;
  bool accepted;
};

class DocumentCheck : public ::testing::TestWithParam<CheckCase>
{
};

TEST_P(DocumentCheck, FormatAndKindDecide)
{
  // A missing key, another kind, a non-string value or a top level that is not an object is
  // refused. formatVersion and any patch content play no part.
  EXPECT_EQ(IsPatchDocument(nlohmann::json::parse(GetParam().text)), GetParam().accepted) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentCheck,
    ::testing::Values(
        CheckCase{R"({"format":"com.ondrel.patch","kind":"patch"})", true},
        CheckCase{R"({"format":"com.ondrel.patch","kind":"patch","formatVersion":7})", true},
        CheckCase{R"({"format":"com.ondrel.patch","kind":"patch","patch":{"toneA":{"modelRevision":"x"}}})", true},
        CheckCase{R"({"format":"com.ondrel.patch"})", false}, CheckCase{R"({"kind":"patch"})", false},
        CheckCase{R"({"format":"com.ondrel.patch","kind":"tone"})", false},
        CheckCase{R"({"format":"com.ondrel.patch","kind":["patch"]})", false},
        CheckCase{R"({"format":1,"kind":"patch"})", false}, CheckCase{R"(["com.ondrel.patch","patch"])", false},
        CheckCase{R"("patch")", false}, CheckCase{"null", false}),
    [](const auto& info)
    {
      const auto& c = info.param;
      return odl::test::CaseName(c.text, c.accepted ? "Accepted" : "Refused");
    });

TEST(PatchDocument, KeyTablesNameEveryStoredParameterOnce)
{
  std::set<int> indices;
  std::set<std::string> keys;
  for (int r = 0; r < kPatchParamKeyCount; ++r)
  {
    indices.insert(kPatchParamKeyTable[r].index);
    keys.insert(kPatchParamKeyTable[r].key);
  }
  for (int r = 0; r < kToneParamKeyCount; ++r)
  {
    // Adding kLowerToneKeyOffset to a tone row's index gives the matching index of the other tone,
    // so each row covers two indices. Sync rows do the same with their own offset.
    indices.insert(kToneParamKeyTable[r].index);
    indices.insert(kToneParamKeyTable[r].index + kLowerToneKeyOffset);
  }
  for (int r = 0; r < kToneSyncKeyCount; ++r)
  {
    indices.insert(kToneSyncKeyTable[r].index);
    indices.insert(kToneSyncKeyTable[r].index + kLowerToneSyncKeyOffset);
  }
  EXPECT_EQ(keys.size(), 78u);
  // 189 synth parameters less Master, Oversampling, Polyphony, the lock and five bypass switches.
  EXPECT_EQ(indices.size(), 189u - 9u);
  for (int never : {0, 115, 116, 162, 163, 164, 165, 166, 167})
    EXPECT_EQ(indices.count(never), 0u) << never;
  // Row 33 + 2 * 9 + 6 = 57 must pair index 141 with the key patch.fx3.p5.
  EXPECT_EQ(kPatchParamKeyTable[33 + 2 * 9 + 6].index, 141); // "FX 3 P5"
  EXPECT_STREQ(kPatchParamKeyTable[33 + 2 * 9 + 6].key, "patch.fx3.p5");
}

} // namespace
} // namespace odl::test
