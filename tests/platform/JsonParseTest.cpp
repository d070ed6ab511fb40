// The one parser for JSON from outside: any text is answered without an
// exception, and nesting beyond the limit is refused however deep it goes, so
// nothing that copies, compares or serialises a parsed value can run out of
// stack on it.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/JsonParse.h"

using iplug::JsonParseOutcome;
using iplug::kMaxJsonDepth;
using iplug::ParseJson;

namespace
{
// `depth` arrays or objects, one inside the other, around the number 1.
std::string Nested(int depth, bool objects)
{
  std::string text;
  text.reserve(static_cast<size_t>(depth) * 6 + 1);
  for (int i = 0; i < depth; ++i)
    text += objects ? "{\"a\":" : "[";
  text += "1";
  for (int i = 0; i < depth; ++i)
    text += objects ? "}" : "]";
  return text;
}

// A case's text is made when the case runs: the long ones would otherwise be
// made and copied by every start of the program, whichever tests it runs.
struct ParseCase
{
  const char* name;
  std::string (*text)();
  JsonParseOutcome outcome;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
  *os << c.name;
}

class JsonParseTable : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(JsonParseTable, AnswersEveryTextWithAValueOrItsReason)
{
  JsonParseOutcome outcome = JsonParseOutcome::Parsed;
  nlohmann::json value;
  const std::string text = GetParam().text();
  ASSERT_NO_THROW(value = ParseJson(text, &outcome));
  EXPECT_EQ(outcome, GetParam().outcome);
  EXPECT_EQ(value.is_discarded(), GetParam().outcome != JsonParseOutcome::Parsed);
  if (!value.is_discarded())
  {
    EXPECT_EQ(ParseJson(value.dump()), value); // what is accepted can be walked and written
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonParseTable,
    ::testing::Values(
        ParseCase{"AnObject", [] { return std::string(R"({"b":[1,{"c":null}],"a":"x"})"); }, JsonParseOutcome::Parsed},
        ParseCase{"ArraysAtTheLimit", [] { return Nested(kMaxJsonDepth, false); }, JsonParseOutcome::Parsed},
        ParseCase{"ObjectsAtTheLimit", [] { return Nested(kMaxJsonDepth, true); }, JsonParseOutcome::Parsed},
        ParseCase{"ArraysOneBeyond", [] { return Nested(kMaxJsonDepth + 1, false); }, JsonParseOutcome::TooDeep},
        ParseCase{"ObjectsOneBeyond", [] { return Nested(kMaxJsonDepth + 1, true); }, JsonParseOutcome::TooDeep},
        // A 400 KB file: its copy or its serialisation would overflow the stack.
        ParseCase{"ArraysTwoHundredThousandDeep", [] { return Nested(200000, false); }, JsonParseOutcome::TooDeep},
        ParseCase{"ObjectsTwoHundredThousandDeep", [] { return Nested(200000, true); }, JsonParseOutcome::TooDeep},
        // Deep inside an otherwise shallow document, after a valid part.
        ParseCase{"DeepMemberOfAShallowObject",
                  [] { return R"({"ok":1,"deep":)" + Nested(kMaxJsonDepth, false) + "}"; }, JsonParseOutcome::TooDeep},
        // Brackets inside a string are text, not nesting.
        ParseCase{"BracketsInAString", [] { return "[\"" + std::string(100000, '[') + "\"]"; },
                  JsonParseOutcome::Parsed},
        ParseCase{"TrailingText", [] { return std::string("{} x"); }, JsonParseOutcome::Invalid},
        ParseCase{"AComment", [] { return std::string("{} // note"); }, JsonParseOutcome::Invalid},
        ParseCase{"Empty", [] { return std::string(""); }, JsonParseOutcome::Invalid},
        ParseCase{"InvalidUtf8", [] { return std::string("[\"caf\xE9\"]"); }, JsonParseOutcome::Invalid},
        ParseCase{"UnclosedDeepArrays", [] { return std::string(200000, '['); }, JsonParseOutcome::TooDeep}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

} // namespace
