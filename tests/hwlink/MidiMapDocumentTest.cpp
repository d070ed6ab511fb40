/*
 * Checks how a MIDI map document is recognised, read and built. IsMap accepts a JSON object whose
 * format or kind string matches. ReadAssignments returns the (paramIdx, cc) pairs that pass every
 * check, in document order. Build writes the learnable assignments from two callbacks and a
 * version string, and its output is read back to confirm the round trip.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "hwlink/MidiMapDocument.h"
#include "tests/support/CaseName.h"

using nlohmann::json;
using odl::hwlink::MidiMapDocument;

struct IsMapCase
{
  const char* text;
  bool isMap;
};

class MidiMapIsMapTest : public ::testing::TestWithParam<IsMapCase>
{
};

TEST_P(MidiMapIsMapTest, FormatOrKindSuffices)
{
  // Either key holding the right string is enough; a wrong type, a non-object or an empty object
  // is not a map.
  EXPECT_EQ(MidiMapDocument::IsMap(json::parse(GetParam().text)), GetParam().isMap) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Documents, MidiMapIsMapTest,
                         ::testing::Values(IsMapCase{R"({"format":"com.ondrel.midi-map","kind":"midi-map"})", true},
                                           IsMapCase{R"({"format":"other","kind":"midi-map"})", true},
                                           IsMapCase{R"({"format":"com.ondrel.midi-map"})", true},
                                           IsMapCase{R"({"format":5,"kind":"patch"})", false},
                                           IsMapCase{R"({"format":5})", false},
                                           IsMapCase{R"([{"format":"com.ondrel.midi-map"}])", false},
                                           IsMapCase{R"({})", false}, IsMapCase{R"("midi-map")", false},
                                           IsMapCase{R"({"kind":["midi-map"]})", false}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName(c.text, c.isMap ? "Map" : "NotMap");
                         });

struct AssignmentsCase
{
  const char* label;
  const char* entries; // the "assignments" array
  std::vector<std::pair<int32_t, int32_t>> expected;
};

class MidiMapAssignmentsTest : public ::testing::TestWithParam<AssignmentsCase>
{
};

TEST_P(MidiMapAssignmentsTest, KeepsOnlyIntegersInRange)
{
  // The entries are wrapped in a document that already says it is a map, so only the array is
  // under test.
  const json doc = json::parse(std::string(R"({"kind":"midi-map","assignments":)") + GetParam().entries + "}");
  EXPECT_EQ(MidiMapDocument::ReadAssignments(doc), GetParam().expected) << GetParam().label;
}

// The rules these cases show: paramIdx from 0 to 188 and cc from 0 to 127, indices 17 and 66
// refused, only JSON integers accepted, values checked without narrowing so a number that would
// wrap into range is still refused, duplicates kept, and a non-array read as empty.
INSTANTIATE_TEST_SUITE_P(
    Entries, MidiMapAssignmentsTest,
    ::testing::Values(
        AssignmentsCase{"plain", R"([{"paramIdx":20,"cc":5},{"paramIdx":0,"cc":127}])", {{20, 5}, {0, 127}}},
        AssignmentsCase{
            "reserved", R"([{"paramIdx":17,"cc":5},{"paramIdx":66,"cc":5},{"paramIdx":18,"cc":5}])", {{18, 5}}},
        AssignmentsCase{"out of range",
                        R"([{"paramIdx":20,"cc":130},{"paramIdx":189,"cc":1},{"paramIdx":-1,"cc":1},
                                          {"paramIdx":20,"cc":-1},{"paramIdx":188,"cc":0}])",
                        {{188, 0}}},
        AssignmentsCase{"not integers",
                        R"([{"paramIdx":20.0,"cc":5},{"paramIdx":"20","cc":5},{"paramIdx":20,"cc":5.5},
                                          {"paramIdx":20},{"cc":5},7,null,{"paramIdx":21,"cc":6}])",
                        {{21, 6}}},
        // 4294967301 is 5 in 32 bits, 18446744073709551621 wraps 64 bits.
        AssignmentsCase{"huge integers",
                        R"([{"paramIdx":4294967301,"cc":5},{"paramIdx":5,"cc":4294967301},
                                           {"paramIdx":18446744073709551615,"cc":5},{"paramIdx":-4294967291,"cc":5},
                                           {"paramIdx":5,"cc":9223372036854775807}])",
                        {}},
        AssignmentsCase{
            "twice keeps both in order", R"([{"paramIdx":30,"cc":1},{"paramIdx":30,"cc":2}])", {{30, 1}, {30, 2}}},
        AssignmentsCase{"not an array", R"({"paramIdx":30,"cc":1})", {}}),
    [](const auto& info)
    {
      // Test names may hold only letters, digits and underscores, so each space becomes an
      // underscore.
      std::string s = info.param.label;
      for (char& c : s)
        c = c == ' ' ? '_' : c;
      return s;
    });

TEST(MidiMapDocument, BuildListsLearnableAssignmentsInIndexOrderWithSortedKeys)
{
  // The first callback gives a parameter's controller, or -1 for none; index 17 has one but is
  // reserved and left out.
  const json doc = MidiMapDocument::Build([](int32_t i) { return i == 2    ? 7
                                                                 : i == 10 ? 0
                                                                 : i == 17 ? 9
                                                                           : -1; },
                                          [](int32_t i)
                                          {
                                            // Each name is P followed by the index, so paramName
                                            // shows which index it came from.
                                            char name[16];
                                            std::snprintf(name, sizeof(name), "P%d", static_cast<int>(i));
                                            return std::string(name);
                                          },
                                          "1.0.16");
  // nlohmann::json's default object keeps its keys sorted, so dump writes them in alphabetical
  // order at every level.
  EXPECT_EQ(doc.dump(),
            R"({"assignments":[{"cc":7,"paramIdx":2,"paramName":"P2"},{"cc":0,"paramIdx":10,"paramName":"P10"}],)"
            R"("format":"com.ondrel.midi-map","kind":"midi-map","pluginVersion":"1.0.16","version":1})");
  // Reading the built document back gives the same assignments as (paramIdx, cc) pairs.
  EXPECT_EQ(MidiMapDocument::ReadAssignments(doc), (std::vector<std::pair<int32_t, int32_t>>{{2, 7}, {10, 0}}));
}
