/*
 * Tests MidiStack's report lines about the host MIDI stack. The input is a Probes value: file
 * paths plus a kernel-release callback, so each probe can point at a file in a per-process
 * temporary directory, or at nothing. Also covers the bounded reader and the once-per-process log
 * guard.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "hwlink/MidiStack.h"

namespace odl::hwlink
{
namespace
{

class MidiStackTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The process id keeps parallel test processes apart; leftovers from an earlier run are
    // removed first.
    mDir = std::filesystem::temp_directory_path() / ("odl-midistack-" + std::to_string(::getpid()));
    std::filesystem::remove_all(mDir);
    std::filesystem::create_directories(mDir);
  }
  void TearDown() override { std::filesystem::remove_all(mDir); }

  std::string Write(const std::string& name, const std::string& text)
  {
    const auto path = mDir / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  // Substring search, because expected texts are often only part of a line that also holds a full
  // path.
  static bool Contains(const std::vector<std::string>& lines, const std::string& text)
  {
    for (const auto& l : lines)
      if (l.find(text) != std::string::npos)
        return true;
    return false;
  }

  std::filesystem::path mDir;
};

TEST_F(MidiStackTest, MissingProbesGiveTheirOwnLinesAndNeverThrow)
{
  MidiStack::Probes probes;
  probes.seqDevice = (mDir / "no-seq").string();
  probes.asoundVersion = (mDir / "no-version").string();
  probes.seqClients = (mDir / "no-clients").string();
  probes.kernelRelease = [](std::string&) { return false; };
  const auto lines = MidiStack::Lines(probes);
  // With every probe missing there is still one line per probe plus the RtMidi line, all with the
  // same prefix.
  ASSERT_EQ(lines.size(), 5u);
  for (const auto& l : lines)
    EXPECT_EQ(l.rfind("MidiStack: ", 0), 0u) << l;
  EXPECT_EQ(lines[0], "MidiStack: kernel release unknown");
  EXPECT_TRUE(Contains(lines, "no-seq: not present"));
  EXPECT_TRUE(Contains(lines, "no-version: not present"));
  EXPECT_TRUE(Contains(lines, "no-clients: not present (sequencer module not loaded)"));
  EXPECT_TRUE(Contains(lines, "MidiStack: RtMidi "));
}

TEST_F(MidiStackTest, ReportsTheDriverVersionAndEverySequencerClient)
{
  MidiStack::Probes probes;
  // An empty regular file at the device path must be reported as present but not a character
  // device.
  probes.seqDevice = Write("seq", ""); // a regular file, not a device
  probes.asoundVersion = Write("version", "Advanced Linux Sound Architecture Driver Version k6.1.0.\n");
  probes.seqClients = Write("clients", "Client info\n  cur  clients : 2\n\n"
                                       "Client   0 : \"System\" [Kernel]\n  Port   0 : \"Timer\" (R__e)\n"
                                       "Client  14 : \"Midi Through\" [Kernel]\n");
  probes.kernelRelease = [](std::string& out)
  {
    out = "6.1.0-test";
    return true;
  };
  const auto lines = MidiStack::Lines(probes);
  EXPECT_EQ(lines[0], "MidiStack: Linux kernel 6.1.0-test");
  EXPECT_TRUE(Contains(lines, "present but not a character device"));
  EXPECT_TRUE(Contains(lines, "MidiStack: ALSA driver: Advanced Linux Sound Architecture Driver Version k6.1.0."));
  EXPECT_TRUE(Contains(lines, "MidiStack: seq Client   0 : \"System\" [Kernel]"));
  EXPECT_TRUE(Contains(lines, "MidiStack: seq Client  14 : \"Midi Through\" [Kernel]"));
  // Only the "Client" lines are copied; the indented port line is dropped.
  EXPECT_FALSE(Contains(lines, "Port   0"));
}

TEST_F(MidiStackTest, ManyClientsAreListedUpToTheLimit)
{
  std::string text;
  // Five clients over the limit, so the summary line must count exactly those five.
  for (int i = 0; i < MidiStack::kMaxClientLines + 5; ++i)
    text += "Client " + std::to_string(100 + i) + " : \"c\" [User]\n";
  MidiStack::Probes probes;
  probes.seqClients = Write("clients", text);
  const auto lines = MidiStack::Lines(probes);
  int listed = 0;
  for (const auto& l : lines)
    listed += l.rfind("MidiStack: seq Client", 0) == 0;
  EXPECT_EQ(listed, MidiStack::kMaxClientLines);
  EXPECT_TRUE(Contains(lines, "5 more clients not listed"));
}

TEST_F(MidiStackTest, ReadsAreBoundedAndRefuseWhatIsNotAFile)
{
  const std::string path = Write("big", std::string(10000, 'x'));
  std::string out;
  ASSERT_TRUE(MidiStack::ReadBounded(path, 100, out));
  EXPECT_EQ(out.size(), 100u);
  EXPECT_FALSE(MidiStack::ReadBounded(mDir.string(), 100, out));
  const std::string fifo = (mDir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO with no writer can block; the reader returns false at once instead.
  EXPECT_FALSE(MidiStack::ReadBounded(fifo, 100, out)); // never blocks on a pipe
}

TEST_F(MidiStackTest, OnlyTheFirstCallInAProcessWrites)
{
  // The first result is left unchecked because an earlier call in this process may already have
  // used the one write. Only the second call's refusal is certain.
  int first = 0, second = 0;
  MidiStack::LogOncePerProcess([&](const std::string&) { ++first; });
  EXPECT_FALSE(MidiStack::LogOncePerProcess([&](const std::string&) { ++second; }));
  EXPECT_EQ(second, 0);
}

} // namespace
} // namespace odl::hwlink
