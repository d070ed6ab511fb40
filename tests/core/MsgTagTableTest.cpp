// The editor protocol's tags are written twice, once per language: the C++
// table (core/MsgTag.h) and the page's (editor/page/src/host/MsgTag.ts). Both
// must name the same tags with the same numbers, or a message goes astray
// without a word.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/MsgTag.h"

namespace
{

using TagTable = std::map<std::string, int>;

std::string ReadPageFile(const char* relativePath)
{
  std::ifstream in(std::string(ODL_PAGE_SOURCE_DIR) + "/" + relativePath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The members of `export const <name> = { Name: number, ... } as const;`.
TagTable PageTable(const std::string& source, const std::string& name)
{
  TagTable table;
  const std::string head = "export const " + name + " = {";
  const size_t begin = source.find(head);
  if (begin == std::string::npos)
    return table;
  const size_t end = source.find("} as const;", begin);
  const std::string body = source.substr(begin + head.size(), end - begin - head.size());
  // Each "Name: number": a word, optional blanks, a colon, blanks, an
  // optionally negative whole number.
  const auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  size_t i = 0;
  while (i < body.size())
  {
    if (!isWord(body[i]))
    {
      ++i;
      continue;
    }
    const size_t wordBegin = i;
    while (i < body.size() && isWord(body[i]))
      ++i;
    const std::string word = body.substr(wordBegin, i - wordBegin);
    size_t j = i;
    while (j < body.size() && isBlank(body[j]))
      ++j;
    if (j >= body.size() || body[j] != ':')
      continue;
    ++j;
    while (j < body.size() && isBlank(body[j]))
      ++j;
    const size_t numberBegin = j;
    if (j < body.size() && body[j] == '-')
      ++j;
    const size_t digitsBegin = j;
    while (j < body.size() && std::isdigit(static_cast<unsigned char>(body[j])))
      ++j;
    if (j == digitsBegin)
      continue;
    table[word] = std::stoi(body.substr(numberBegin, j - numberBegin));
    i = j;
  }
  return table;
}

TagTable CppMsgTags()
{
  TagTable table;
#define ODL_MSG_TAG_ROW(name, tag) table[#name] = odl::kMsgTag##name;
  ODL_MSG_TAGS(ODL_MSG_TAG_ROW)
#undef ODL_MSG_TAG_ROW
  return table;
}

TagTable CppCtrlTags()
{
  TagTable table;
#define ODL_CTRL_TAG_ROW(name, tag) table[#name] = odl::kCtrlTag##name;
  ODL_CTRL_TAGS(ODL_CTRL_TAG_ROW)
#undef ODL_CTRL_TAG_ROW
  return table;
}

struct TableCase
{
  const char* name; // the table's name on the page
  TagTable (*cpp)();
};

void PrintTo(const TableCase& c, std::ostream* os)
{
  *os << c.name;
}

class ProtocolTagTable : public ::testing::TestWithParam<TableCase>
{
};

TEST_P(ProtocolTagTable, MatchesThePagesNamesAndNumbers)
{
  const std::string source = ReadPageFile("host/MsgTag.ts");
  ASSERT_FALSE(source.empty()) << "the page's tag file was not found under " << ODL_PAGE_SOURCE_DIR;
  const TagTable page = PageTable(source, GetParam().name);
  ASSERT_FALSE(page.empty()) << "no table " << GetParam().name << " in the page's tag file";
  EXPECT_EQ(GetParam().cpp(), page);
}

TEST_P(ProtocolTagTable, GivesEveryTagItsOwnNumber)
{
  std::map<int, std::string> byNumber;
  for (const auto& [name, tag] : GetParam().cpp())
    EXPECT_TRUE(byNumber.emplace(tag, name).second) << name << " and " << byNumber[tag] << " share " << tag;
}

INSTANTIATE_TEST_SUITE_P(Tables, ProtocolTagTable,
                         ::testing::Values(TableCase{"MsgTag", CppMsgTags}, TableCase{"CtrlTag", CppCtrlTags}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
