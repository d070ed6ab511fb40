#pragma once
// The two checks that every kind of save of the program passes, for the test
// programs that reach the code making those saves (each kind is one function
// that saves to a given path and returns what the user or the log was told):
// - aimed at a node that is not a regular file, directly or through a link,
//   the save is refused with the node's path and leaves the node and its
//   folder as they were;
// - under a file size limit smaller than its data, with the limit's signal at
//   its default action, the save fails (saying so where it answers at all:
//   a save that only logs cannot be heard, the log being held to the same
//   limit), the process goes on, the old file is whole and no temporary file
//   is left.

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/FileNodes.h"

namespace odl::test
{

// Saves to the path; returns the reply's message, the error text or the log.
using SaveToPath = std::function<std::string(const std::filesystem::path& target)>;

// Smaller than the data of every kind of save.
inline constexpr rlim_t kSmallFileSizeLimit = 32;

inline int EntriesOf(const std::filesystem::path& folder)
{
  int n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    ++n;
  return n;
}

inline void ExpectRefusedAndNodeKept(const NodeCase& node, const std::filesystem::path& target, const SaveToPath& save)
{
  std::string why;
  const std::optional<std::filesystem::path> made = MakeNode(node, target, why);
  if (!made)
    GTEST_SKIP() << why;
  const auto targetBefore = IdentityOf(target);
  const auto nodeBefore = IdentityOf(*made);
  const int entries = EntriesOf(target.parent_path());
  const std::string told = save(target);
  const std::string expected =
      (node.kind == NodeKind::Folder ? "Failed to open file for writing: " : "Not a regular file: ") + made->string();
  EXPECT_NE(told.find(expected), std::string::npos) << "told: " << told;
  EXPECT_EQ(IdentityOf(target), targetBefore) << "the path was replaced";
  EXPECT_EQ(IdentityOf(*made), nodeBefore) << "the node was replaced";
  EXPECT_EQ(EntriesOf(target.parent_path()), entries) << "a file was left beside it";
}

inline void ExpectFailureUnderFileSizeLimit(const std::filesystem::path& target, const SaveToPath& save, bool answers)
{
  const std::string old = "old\n";
  std::filesystem::create_directories(target.parent_path());
  std::ofstream(target, std::ios::binary) << old;
  const int entries = EntriesOf(target.parent_path());
  const std::string expected = "File too large for this process's file size limit: " + target.string();
  // The child writes nothing else: a line on a standard stream redirected
  // to a file would meet the limit too.
  const int code = RunUnderFileSizeLimit(kSmallFileSizeLimit,
                                         [&]
                                         {
                                           const std::string told = save(target);
                                           return !answers || told.find(expected) != std::string::npos ? 0 : 1;
                                         });
  EXPECT_NE(code, 128 + SIGXFSZ) << "the save wrote past the limit and its signal ended the process";
  EXPECT_NE(code, 1) << "the save did not say that the file is too large for the limit";
  EXPECT_EQ(code, 0);
  std::ifstream in(target, std::ios::binary);
  std::stringstream now;
  now << in.rdbuf();
  EXPECT_EQ(now.str(), old);
  EXPECT_EQ(EntriesOf(target.parent_path()), entries) << "a temporary file was left";
}

} // namespace odl::test
