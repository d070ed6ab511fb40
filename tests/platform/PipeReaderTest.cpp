// The two directions of the helper's pipe: framed commands survive any split
// of the stream, a broken header stops the reader for good, and lines come
// out whole whatever the chunks, with an overlong one skipped.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PipeFrameReader.h"
#include "platform/PipeLineReader.h"
#include "tests/support/CaseName.h"

namespace
{

using iplug::PipeFrameReader;
using iplug::PipeLineReader;

// Feeds the stream in pieces of `chunk` bytes and drains every complete frame after each piece, so
// a frame cut across feeds must be held until its last byte arrives. With a 10-byte stream and
// chunk 3, the feeds are 3, 3, 3 and 1 bytes, the last from the min.
std::vector<PipeFrameReader::Frame> ReadAll(PipeFrameReader& r, const std::string& stream, size_t chunk)
{
  std::vector<PipeFrameReader::Frame> out;
  for (size_t i = 0; i < stream.size(); i += chunk)
  {
    r.Feed(stream.data() + i, std::min(chunk, stream.size() - i));
    PipeFrameReader::Frame f;
    while (r.Next(f))
      out.push_back(f);
  }
  return out;
}

class FrameSplits : public ::testing::TestWithParam<size_t>
{
};

TEST_P(FrameSplits, GiveTheSameFramesAsOneWholeStream)
{
  // The script carries its own newlines and quotes, yet it must come out as one payload, so a
  // newline inside a payload cannot end a frame.
  const std::string script = "SAMFD(203, 9, 'abc');\nline two\n";
  const std::string stream = PipeFrameReader::Encode("eval", 7, script) + PipeFrameReader::Encode("quit", 0, "") +
                             PipeFrameReader::Encode("size", 0, "800 600");
  PipeFrameReader r;
  const auto frames = ReadAll(r, stream, GetParam());
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].name, "eval");
  EXPECT_EQ(frames[0].id, 7u);
  EXPECT_EQ(frames[0].payload, script);
  EXPECT_EQ(frames[1].name, "quit");
  EXPECT_EQ(frames[1].payload, "");
  EXPECT_EQ(frames[2].payload, "800 600");
  EXPECT_FALSE(r.Failed());
}

// Chunks of 1 and 2 bytes split every header and payload, while 1000 is longer than the whole
// stream, so that case arrives in a single feed.
INSTANTIATE_TEST_SUITE_P(Chunks, FrameSplits, ::testing::Values(1, 2, 3, 7, 1000), odl::test::Prefixed("Chunk"));

TEST(PipeFrameReader, ABrokenHeaderStopsTheReaderForGood)
{
  // Each string breaks the header differently: a non-numeric second field, a negative third field,
  // an upper-case name, a missing field, a third field out of range, and 200 bytes with no newline
  // at all.
  for (const std::string& bad : std::vector<std::string>{"eval x 3\nabc", "eval 1 -3\nabc", "EVAL 1 3\nabc",
                                                         "eval 1\nabc", "eval 1 99999999999\n", std::string(200, 'a')})
  {
    PipeFrameReader r;
    PipeFrameReader::Frame f;
    r.Feed(bad.data(), bad.size());
    EXPECT_FALSE(r.Next(f)) << bad;
    EXPECT_TRUE(r.Failed()) << bad;
    // Once failed, the reader takes even a well-formed frame and gives nothing, so it never finds
    // its way back into the stream.
    const std::string good = PipeFrameReader::Encode("quit", 0, "");
    r.Feed(good.data(), good.size());
    EXPECT_FALSE(r.Next(f));
  }
}

TEST(PipeLineReader, LinesComeOutWholeAndAnOverlongOneIsSkipped)
{
  PipeLineReader r;
  std::vector<std::string> lines;
  std::string line;
  // The chunk ends partway through a line, so the reader must keep that fragment until part2
  // completes it. The CRLF and the empty line show that the carriage return is stripped and an
  // empty line is not returned.
  const std::string part1 = "{\"a\":1}\r\n\n{\"b\"";
  const std::string part2 = ":2}\n";
  r.Feed(part1.data(), part1.size());
  while (r.Next(line))
    lines.push_back(line);
  r.Feed(part2.data(), part2.size());
  while (r.Next(line))
    lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}"}));

  // With no newline in this chunk, nothing comes out. The next feed shows the rest of the overlong
  // line, up to its newline, is also thrown away.
  const std::string huge(PipeLineReader::kMaxLineBytes + 10, 'x');
  r.Feed(huge.data(), huge.size());
  EXPECT_FALSE(r.Next(line));
  const std::string rest = "tail of the long one\n{\"c\":3}\n";
  r.Feed(rest.data(), rest.size());
  ASSERT_TRUE(r.Next(line));
  EXPECT_EQ(line, "{\"c\":3}");
}

} // namespace
