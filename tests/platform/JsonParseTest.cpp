// The one parser for JSON from outside: any text is answered without an
// exception, and nesting beyond the limit is refused however deep it goes, so
// nothing that copies, compares or serialises a parsed value can run out of
// stack on it.

#include <gtest/gtest.h>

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

struct ParseCase
{
  const char* name;
  std::string text;
  JsonParseOutcome outcome;
};

class JsonParseTable : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(JsonParseTable, AnswersEveryTextWithAValueOrItsReason)
{
  JsonParseOutcome outcome = JsonParseOutcome::Parsed;
  nlohmann::json value;
  ASSERT_NO_THROW(value = ParseJson(GetParam().text, &outcome));
  EXPECT_EQ(outcome, GetParam().outcome);
  EXPECT_EQ(value.is_discarded(), GetParam().outcome != JsonParseOutcome::Parsed);
  if (!value.is_discarded())
  {
    EXPECT_EQ(ParseJson(value.dump()), value); // what is accepted can be walked and written
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonParseTable,
    ::testing::Values(ParseCase{"AnObject", R"({"b":[1,{"c":null}],"a":"x"})", JsonParseOutcome::Parsed},
                      ParseCase{"ArraysAtTheLimit", Nested(kMaxJsonDepth, false), JsonParseOutcome::Parsed},
                      ParseCase{"ObjectsAtTheLimit", Nested(kMaxJsonDepth, true), JsonParseOutcome::Parsed},
                      ParseCase{"ArraysOneBeyond", Nested(kMaxJsonDepth + 1, false), JsonParseOutcome::TooDeep},
                      ParseCase{"ObjectsOneBeyond", Nested(kMaxJsonDepth + 1, true), JsonParseOutcome::TooDeep},
                      // A 400 KB file: its copy or its serialisation would overflow the stack.
                      ParseCase{"ArraysTwoHundredThousandDeep", Nested(200000, false), JsonParseOutcome::TooDeep},
                      ParseCase{"ObjectsTwoHundredThousandDeep", Nested(200000, true), JsonParseOutcome::TooDeep},
                      // Deep inside an otherwise shallow document, after a valid part.
                      ParseCase{"DeepMemberOfAShallowObject", R"({"ok":1,"deep":)" + Nested(kMaxJsonDepth, false) + "}",
                                JsonParseOutcome::TooDeep},
                      // Brackets inside a string are text, not nesting.
                      ParseCase{"BracketsInAString", "[\"" + std::string(100000, '[') + "\"]",
                                JsonParseOutcome::Parsed},
                      ParseCase{"TrailingText", "{} x", JsonParseOutcome::Invalid},
                      ParseCase{"AComment", "{} // note", JsonParseOutcome::Invalid},
                      ParseCase{"Empty", "", JsonParseOutcome::Invalid},
                      ParseCase{"InvalidUtf8", "[\"caf\xE9\"]", JsonParseOutcome::Invalid},
                      ParseCase{"UnclosedDeepArrays", std::string(200000, '['), JsonParseOutcome::TooDeep}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

} // namespace
