// The editor protocol's tags are written twice, once per language: the C++
// table (core/MsgTag.h) and the page's (editor/page/src/host/MsgTag.ts). Both
// must name the same tags with the same numbers, or a message goes astray
// without a word.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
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
  static const std::regex member(R"((\w+)\s*:\s*(-?\d+)\s*,?)");
  for (std::sregex_iterator it(body.begin(), body.end(), member), last; it != last; ++it)
    table[(*it)[1]] = std::stoi((*it)[2]);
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
