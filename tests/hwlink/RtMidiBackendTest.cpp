// The direct ports on the machine's real MIDI system. Where there is no ALSA
// sequencer (build machines, containers) creating RtMidi's objects fails:
// that must be logged and leave the ports unavailable, never crash. Where
// there is one, a message is looped through a pair of virtual ports.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include <RtMidi.h>

#include "hwlink/MidiPortIo.h"
#include "hwlink/RtMidiBackend.h"

using odl::hwlink::MidiPortIo;
using odl::hwlink::RtMidiBackend;

namespace
{
// A function-local static, because Capture is a plain function pointer with no context and can
// only reach shared state; each test clears it before use.
std::vector<std::string>& Lines()
{
  static std::vector<std::string> lines;
  return lines;
}

// Matches the printf-style log callback MidiPortIo takes; vsnprintf cuts lines longer than 1023
// characters.
void Capture(const char* format, va_list args)
{
  char buffer[1024];
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  Lines().emplace_back(buffer);
}

// The ALSA sequencer's device node stands for its presence; an error from exists() counts as
// absent.
bool HaveSequencer()
{
  std::error_code ec;
  return std::filesystem::exists("/dev/snd/seq", ec);
}

// Returns the first name containing part, or an empty string, which the callers assert against as
// "not found".
std::string FindContaining(const std::vector<std::string>& names, const std::string& part)
{
  for (const auto& n : names)
    if (n.find(part) != std::string::npos)
      return n;
  return std::string();
}
} // namespace

// Input creation is expected to log before output creation, and afterwards the io must report
// nothing available and refuse to open anything.
TEST(RtMidiBackend, WithoutASequencerCreationFailsAndIsLogged)
{
  if (HaveSequencer())
    GTEST_SKIP() << "this machine has an ALSA sequencer";
  Lines().clear();
  RtMidiBackend backend;
  MidiPortIo io(backend, &Capture);
  ASSERT_GE(Lines().size(), 2u);
  // rfind(prefix, 0) == 0 checks that the line starts with the prefix.
  EXPECT_EQ(Lines()[0].rfind("MidiPortIo: RtMidiIn creation FAILED: ", 0), 0u) << Lines()[0];
  EXPECT_EQ(Lines()[1].rfind("MidiPortIo: RtMidiOut creation FAILED: ", 0), 0u) << Lines()[1];
  EXPECT_FALSE(io.InputAvailable());
  EXPECT_FALSE(io.OutputAvailable());
  EXPECT_TRUE(io.ListInputs().empty());
  EXPECT_FALSE(io.OpenInput("Anything"));
  EXPECT_FALSE(io.IsInputOpen());
}

TEST(RtMidiBackend, LoopsMessagesThroughVirtualPorts)
{
  if (!HaveSequencer())
    GTEST_SKIP() << "no ALSA sequencer (/dev/snd/seq); load snd-seq-dummy to run this test";
  Lines().clear();
  // This side plays the device: its virtual output is listed among the io's inputs and its virtual
  // input among the outputs, hence the crossed lookups below.
  RtMidiIn deviceIn(RtMidi::LINUX_ALSA, "OdlLoopDevice");
  RtMidiOut deviceOut(RtMidi::LINUX_ALSA, "OdlLoopDevice");
  // ignoreTypes(false, true, true) lets SysEx through while timing and active-sensing messages
  // stay ignored.
  deviceIn.ignoreTypes(false, true, true);
  deviceIn.openVirtualPort("Loop In");
  deviceOut.openVirtualPort("Loop Out");

  RtMidiBackend backend;
  MidiPortIo io(backend, &Capture);
  const std::string in = FindContaining(io.ListInputs(), "OdlLoopDevice:Loop Out");
  const std::string out = FindContaining(io.ListOutputs(), "OdlLoopDevice:Loop In");
  ASSERT_FALSE(in.empty());
  ASSERT_FALSE(out.empty());
  ASSERT_TRUE(io.OpenInput(in));
  ASSERT_TRUE(io.OpenOutput(out));
  // Our own ports (the connections just made) are not offered.
  for (const auto& n : io.ListInputs())
    EXPECT_FALSE(MidiPortIo::IsOwnPort(n)) << n;

  // A ten-byte SysEx message framed by 0xF0 and 0xF7, sent once in each direction.
  const std::vector<uint8_t> ipr = {0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 0x10, 0x40, 0xF7};
  std::vector<unsigned char> toProgram(ipr.begin(), ipr.end());
  deviceOut.sendMessage(&toProgram);
  std::vector<uint8_t> got;
  // Waits at most 200 polls 10 ms apart, about 2 s, for delivery.
  for (int k = 0; k < 200 && !io.Poll(got); ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(got, ipr);

  ASSERT_TRUE(io.Send(ipr.data(), static_cast<int32_t>(ipr.size())));
  std::vector<unsigned char> atDevice;
  for (int k = 0; k < 200 && atDevice.empty(); ++k)
  {
    deviceIn.getMessage(&atDevice);
    if (atDevice.empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(std::vector<uint8_t>(atDevice.begin(), atDevice.end()), ipr);
}

// The standalone program's inputs: messages go to a callback on RtMidi's
// thread (active sensing included, when asked for), and back to the queue
// once the callback is taken away.
TEST(RtMidiBackend, DeliversToACallbackWhenOneIsSet)
{
  if (!HaveSequencer())
    GTEST_SKIP() << "no ALSA sequencer (/dev/snd/seq); load snd-seq-dummy to run this test";
  RtMidiOut deviceOut(RtMidi::LINUX_ALSA, "OdlCallbackDevice");
  deviceOut.openVirtualPort("Keys");

  RtMidiBackend backend;
  // Works on the backend's input object directly, below MidiPortIo, and finds the device's virtual
  // output in its port list by name.
  auto in = backend.CreateInput("OdlCallbackTest", 100);
  int number = -1;
  for (unsigned k = 0; k < in->PortCount(); ++k)
    if (in->PortName(k).find("OdlCallbackDevice:Keys") != std::string::npos)
      number = static_cast<int>(k);
  ASSERT_GE(number, 0);
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> got;
  // Set before Open, so the 0xFE sent first is expected as the first callback delivery.
  in->KeepActiveSensing(true);
  // The callback runs on RtMidi's thread, so got is guarded by the mutex here, in the waiting loop
  // and in the check.
  in->SetCallback(
      [&](const uint8_t* data, size_t size)
      {
        std::lock_guard<std::mutex> lock(mutex);
        got.emplace_back(data, data + size);
      });
  in->Open(static_cast<unsigned>(number), "Test In");
  std::vector<unsigned char> sensing = {0xFE}, note = {0x90, 60, 100};
  deviceOut.sendMessage(&sensing);
  deviceOut.sendMessage(&note);
  for (int k = 0; k < 200; ++k)
  {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (got.size() >= 2)
        break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(got, (std::vector<std::vector<uint8_t>>{{0xFE}, {0x90, 60, 100}}));
  }
  // Once the callback is removed, the next note must land in the queue that Receive reads.
  in->SetCallback(nullptr);
  deviceOut.sendMessage(&note);
  std::vector<uint8_t> queued;
  for (int k = 0; k < 200 && queued.empty(); ++k)
  {
    in->Receive(queued);
    if (queued.empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(queued, (std::vector<uint8_t>{0x90, 60, 100}));
  in->Close();
}
