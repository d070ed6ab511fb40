// The answer lines of the editor helper's file dialogs.

#include <gtest/gtest.h>

#include <optional>

#include "platform/EditorHelperDialogs.h"
#include "tests/support/CaseName.h"

namespace
{

using iplug::EditorHelperDialogs;

// One helper line and what ParseAnswer must report for it: whether it is a dialog answer, its id,
// and either the path or a cancel.
struct AnswerCase
{
  const char* line;
  bool isAnswer;
  uint64_t id;
  const char* path; // nullptr: cancelled
};

class DialogAnswer : public ::testing::TestWithParam<AnswerCase>
{
};

TEST_P(DialogAnswer, IsParsed)
{
  const AnswerCase& c = GetParam();
  uint64_t id = 0;
  // Starts as "stale" so the cancelled cases prove that ParseAnswer empties the optional rather
  // than leaving it as it was.
  std::optional<std::string> path = std::string("stale");
  ASSERT_EQ(EditorHelperDialogs::ParseAnswer(c.line, id, path), c.isAnswer) << c.line;
  if (!c.isAnswer)
    return;
  EXPECT_EQ(id, c.id);
  if (c.path)
  {
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, c.path);
  }
  else
    EXPECT_FALSE(path.has_value()) << *path;
}

// An answer needs "ev":"dialog" and a non-negative integer id. A path that is missing, null,
// empty, relative, holds a NUL or is not a string still makes an answer, but one that counts as
// cancelled.
INSTANTIATE_TEST_SUITE_P(
    Lines, DialogAnswer,
    ::testing::Values(AnswerCase{R"({"ev":"dialog","id":7,"path":"/home/u/a.onp"})", true, 7, "/home/u/a.onp"},
                      AnswerCase{R"({"ev":"dialog","id":8,"path":"/tmp/Kl\u00e4nge \u97f3.onp"})", true, 8,
                                 "/tmp/Kl\xC3\xA4nge \xE9\x9F\xB3.onp"},
                      AnswerCase{R"({"ev":"dialog","id":9,"path":null})", true, 9, nullptr},
                      AnswerCase{R"({"ev":"dialog","id":9})", true, 9, nullptr},
                      AnswerCase{R"({"ev":"dialog","id":3,"path":""})", true, 3, nullptr},
                      AnswerCase{R"({"ev":"dialog","id":3,"path":"relative/a.onp"})", true, 3, nullptr},
                      AnswerCase{R"({"ev":"dialog","id":3,"path":"/a\u0000b"})", true, 3, nullptr},
                      AnswerCase{R"({"ev":"dialog","id":3,"path":42})", true, 3, nullptr},
                      AnswerCase{R"({"ev":"dialog","id":-1,"path":"/a"})", false, 0, nullptr},
                      AnswerCase{R"({"ev":"dialog","id":"1","path":"/a"})", false, 0, nullptr},
                      AnswerCase{R"({"ev":"result","id":1,"value":"/a"})", false, 0, nullptr},
                      AnswerCase{R"({"msg":"dialog","id":1})", false, 0, nullptr},
                      AnswerCase{R"(not json)", false, 0, nullptr}),
    [](const auto& info)
    {
      const auto& c = info.param;
      return odl::test::CaseName(c.line);
    });

TEST(DialogAnswerLine, CarriesNonAsciiPathsAndCancels)
{
  // The literal is split before "e.onp" because e is a hex digit and would otherwise extend the
  // \x9F escape.
  const std::string path = "/home/u/\xE9\x9F\xB3\xE8\x89\xB2/Gr\xC3\xB6\xC3\x9F"
                           "e.onp";
  const std::string line = EditorHelperDialogs::AnswerLine(12, &path);
  // AnswerLine must keep the answer on a single line, whatever the path holds.
  EXPECT_EQ(line.find('\n'), std::string::npos);
  uint64_t id = 0;
  std::optional<std::string> back;
  ASSERT_TRUE(EditorHelperDialogs::ParseAnswer(line, id, back));
  EXPECT_EQ(id, 12u);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, path);

  // A null path makes AnswerLine write a cancel, which parses back as an answer with no path.
  ASSERT_TRUE(EditorHelperDialogs::ParseAnswer(EditorHelperDialogs::AnswerLine(13, nullptr), id, back));
  EXPECT_EQ(id, 13u);
  EXPECT_FALSE(back.has_value());
}

TEST(DialogAnswerLine, APathJsonCannotCarryIsAnsweredAsCancelled)
{
  // \xFF cannot appear in UTF-8, so this path has no JSON string form; the id still comes back,
  // with the path cancelled.
  const std::string path = "/tmp/bad\xFF.onp";
  uint64_t id = 0;
  std::optional<std::string> back;
  ASSERT_TRUE(EditorHelperDialogs::ParseAnswer(EditorHelperDialogs::AnswerLine(4, &path), id, back));
  EXPECT_EQ(id, 4u);
  EXPECT_FALSE(back.has_value());
}

} // namespace
