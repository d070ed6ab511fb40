/*
 * Table tests for CommandLine::Parse. Each ArgvCase is an argument list without the program name,
 * plus the screenshotPath and noIo it must produce. The last test uses the argc/argv form and
 * checks that argv[0] is skipped before the options are read.
 */
#include <gtest/gtest.h>

#include "standalone/CommandLine.h"
#include "tests/support/CaseName.h"

using odl::app::CommandLine;

// args is what Parse receives, screenshot is the expected path ("" when none is set), and noIo is
// the expected flag.
struct ArgvCase
{
  std::vector<std::string> args;
  std::string screenshot;
  bool noIo;
};

class CommandLineTable : public testing::TestWithParam<ArgvCase>
{
};

TEST_P(CommandLineTable, ParsesOptions)
{
  const CommandLine c = CommandLine::Parse(GetParam().args);
  EXPECT_EQ(c.screenshotPath, GetParam().screenshot);
  EXPECT_EQ(c.noIo, GetParam().noIo);
}

INSTANTIATE_TEST_SUITE_P(Argv, CommandLineTable,
                         testing::Values(ArgvCase{{}, "", false}, ArgvCase{{"--no-io"}, "", true},
                                         // The last argument: no path, nothing set.
                                         ArgvCase{{"--screenshot"}, "", false},
                                         // A screenshot run never touches devices.
                                         ArgvCase{{"--screenshot", "shot.png"}, "shot.png", true},
                                         ArgvCase{{"--no-io", "--screenshot", "/tmp/a b.png"}, "/tmp/a b.png", true},
                                         ArgvCase{
                                             {"--verbose", "x", "--screenshot", "s.png", "--no-io"}, "s.png", true},
                                         // Options are whole words.
                                         ArgvCase{{"--no-io=1", "--screenshotx", "p"}, "", false}),
                         [](const auto& info)
                         {
                           // Each argument gets a trailing space before the string goes to
                           // CaseName, so {"--no-io"} arrives as "--no-io ".
                           std::string all;
                           for (const std::string& a : info.param.args)
                             all.append(a).append(" ");
                           // An empty argument list gets its own fixed name instead of an empty
                           // string.
                           return all.empty() ? std::string("NoArguments") : odl::test::CaseName(all);
                         });

TEST(CommandLine, ArgvFormSkipsTheProgramName)
{
  char prog[] = "Ondrel", opt[] = "--screenshot", path[] = "p.png";
  char* argv[] = {prog, opt, path, nullptr};
  // argc is 3 because it counts the program name, and argv ends in nullptr as main's does.
  const CommandLine c = CommandLine::Parse(3, argv);
  EXPECT_EQ(c.screenshotPath, "p.png");
  EXPECT_TRUE(c.noIo);
}
