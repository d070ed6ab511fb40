#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/Logger.h"
#include "standalone/AppSettings.h"

namespace fs = std::filesystem;
using odl::app::AppSettings;

namespace
{
fs::path TempDir(const std::string& name)
{
  const fs::path p = fs::temp_directory_path() / ("odl_settings_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

std::string ReadAll(const fs::path& p)
{
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
} // namespace

TEST(AppSettings, NoFileLeavesTheFirstStartValues)
{
  AppSettings s;
  EXPECT_FALSE(s.Read(TempDir("none") / "settings.ini"));
  EXPECT_EQ(s, AppSettings{});
  EXPECT_EQ(s.audioOutDev, "Default Device");
  EXPECT_EQ(s.midiInDev, "off");
  EXPECT_EQ(s.bufferSize, 512);
  EXPECT_EQ(s.sampleRate, 44100);
}

struct FileCase
{
  const char* name;
  const char* text;
  std::string indev, outdev, midiIn, midiOut;
  int buffer, rate, inchan;
};

class SettingsFileTable : public testing::TestWithParam<FileCase>
{
};

TEST_P(SettingsFileTable, ReadsKeysAndFillsMissingOnes)
{
  const FileCase& c = GetParam();
  const fs::path path = TempDir(c.name) / "settings.ini";
  std::ofstream(path, std::ios::binary) << c.text;
  AppSettings s;
  ASSERT_TRUE(s.Read(path));
  EXPECT_EQ(s.audioInDev, c.indev);
  EXPECT_EQ(s.audioOutDev, c.outdev);
  EXPECT_EQ(s.midiInDev, c.midiIn);
  EXPECT_EQ(s.midiOutDev, c.midiOut);
  EXPECT_EQ(s.bufferSize, c.buffer);
  EXPECT_EQ(s.sampleRate, c.rate);
  EXPECT_EQ(s.midiInChan, c.inchan);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFileTable,
    testing::Values(
        // An empty file: every key missing.
        FileCase{"empty", "", "Built-in Input", "Built-in Output", "no input", "no output", 512, 44100, 0},
        // No [midi] section: the MIDI settings name no port.
        FileCase{"nomidi", "[audio]\ndriver=2\nindev=hw:1\noutdev=hw:2\nbuffer=256\nsr=48000\n", "hw:1", "hw:2",
                 "no input", "no output", 256, 48000, 0},
        FileCase{"full",
                 "[audio]\r\ndriver=1\r\nindev=In\r\noutdev=Out\r\nin1=3\r\nin2=4\r\nout1=1\r\nout2=2\r\n"
                 "buffer=128\r\nsr=96000\r\n[midi]\r\nindev=Keys A\tKeys B\r\noutdev=Synth\r\ninchan=5\r\n"
                 "outchan=16\r\n",
                 "In", "Out", "Keys A\tKeys B", "Synth", 128, 96000, 5},
        // A number that is not one keeps the missing-key value.
        FileCase{"badnum", "[audio]\nbuffer=lots\nsr=\n[midi]\nindev=off\noutdev=off\ninchan=x\n", "Built-in Input",
                 "Built-in Output", "off", "off", 512, 44100, 0}),
    [](const testing::TestParamInfo<FileCase>& i) { return std::string(i.param.name); });

// Every number is checked before it is used: one outside its range (or no
// number at all) gives the default and a log line, and the record written
// back holds the default, never the bad value.
struct BadValueCase
{
  const char* name;
  const char* line; // in [audio] or [midi] as the key belongs
  const char* section;
};

class SettingsBadValue : public testing::TestWithParam<BadValueCase>
{
};

TEST_P(SettingsBadValue, GivesTheDefaultWithALogLine)
{
  const BadValueCase& c = GetParam();
  const fs::path dir = TempDir(std::string("bad_") + c.name);
  const char* oldTemp = std::getenv("TEMP");
  const std::string savedTemp = oldTemp ? oldTemp : "";
  ::setenv("TEMP", dir.c_str(), 1);
  odl::Logger::Instance().ResetForTesting();
  const fs::path path = dir / "settings.ini";
  std::ofstream(path, std::ios::binary) << "[" << c.section << "]\n" << c.line << "\n";
  AppSettings s;
  ASSERT_TRUE(s.Read(path));
  odl::Logger::Instance().ResetForTesting();
  if (oldTemp)
    ::setenv("TEMP", savedTemp.c_str(), 1);
  else
    ::unsetenv("TEMP");

  // The missing-key values of every other key, and the default of this one.
  AppSettings expected;
  expected.audioInDev = "Built-in Input";
  expected.audioOutDev = "Built-in Output";
  expected.midiInDev = "no input";
  expected.midiOutDev = "no output";
  EXPECT_EQ(s, expected);
  const std::string key = std::string(c.line).substr(0, std::string(c.line).find('='));
  EXPECT_NE(ReadAll(dir / "ondrel.log").find("Settings: [" + std::string(c.section) + "] " + key + "="),
            std::string::npos)
      << ReadAll(dir / "ondrel.log");
  ASSERT_TRUE(s.Write(path));
  EXPECT_EQ(ReadAll(path).find(c.line), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Values, SettingsBadValue,
                         testing::Values(BadValueCase{"RateOfTenMegahertz", "sr=10000000", "audio"},
                                         BadValueCase{"LargestRate", "sr=2147483647", "audio"},
                                         BadValueCase{"RateBeyondAnyNumber", "sr=99999999999999999999", "audio"},
                                         BadValueCase{"ZeroRate", "sr=0", "audio"},
                                         BadValueCase{"NegativeRate", "sr=-44100", "audio"},
                                         BadValueCase{"RateWithAUnit", "sr=48000Hz", "audio"},
                                         BadValueCase{"ZeroBuffer", "buffer=0", "audio"},
                                         BadValueCase{"HugeBuffer", "buffer=1048576", "audio"},
                                         BadValueCase{"UnknownDriver", "driver=7", "audio"},
                                         BadValueCase{"NegativeDriver", "driver=-1", "audio"},
                                         BadValueCase{"ChannelZero", "in1=0", "audio"},
                                         BadValueCase{"HugeChannel", "out2=100000", "audio"},
                                         BadValueCase{"MidiChannelSeventeen", "inchan=17", "midi"},
                                         BadValueCase{"NegativeMidiChannel", "outchan=-1", "midi"}),
                         [](const testing::TestParamInfo<BadValueCase>& i) { return std::string(i.param.name); });

// A settings file far larger than any real one (a sparse terabyte) is not
// read at all: as if there were none.
TEST(AppSettings, AHugeFileIsNotRead)
{
  const fs::path path = TempDir("huge") / "settings.ini";
  {
    std::ofstream(path) << "[audio]\nsr=48000\n";
  }
  fs::resize_file(path, std::uintmax_t{1} << 40);
  AppSettings s;
  EXPECT_FALSE(s.Read(path));
  EXPECT_EQ(s, AppSettings{});
}

TEST(AppSettings, LongValuesRoundTripWhole)
{
  // Ten merged input names: far longer than any fixed-size read would keep.
  AppSettings s;
  s.midiInDev.clear();
  for (int i = 0; i < 10; ++i)
    s.midiInDev += (i ? "\t" : "") + std::string("USB MIDI Keyboard number ") + std::to_string(i) + " 24:0";
  ASSERT_GT(s.midiInDev.size(), 150u);
  s.audioOutDev = "Speakers \xC3\xA9";
  s.driverType = 3;
  const fs::path path = TempDir("long") / "sub" / "settings.ini";
  ASSERT_TRUE(s.Write(path)); // creates the folder
  AppSettings back;
  ASSERT_TRUE(back.Read(path));
  EXPECT_EQ(back, s);
}

TEST(AppSettings, WritesTheKeysInOrderAndLeavesNoTemporaryFile)
{
  const fs::path dir = TempDir("order");
  AppSettings s;
  ASSERT_TRUE(s.Write(dir / "settings.ini"));
  EXPECT_EQ(ReadAll(dir / "settings.ini"),
            "[audio]\ndriver=0\nindev=Default Device\noutdev=Default Device\nin1=1\nin2=2\nout1=1\nout2=2\n"
            "buffer=512\nsr=44100\n[midi]\nindev=off\noutdev=off\ninchan=0\noutchan=0\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(AppSettings, AFailedWriteKeepsTheOldFile)
{
  const fs::path dir = TempDir("fail");
  const fs::path path = dir / "settings.ini";
  std::ofstream(path) << "[audio]\nbuffer=64\n";
  // The target is a folder's name: the rename fails, nothing is half-written.
  AppSettings s;
  EXPECT_FALSE(s.Write(dir));
  EXPECT_EQ(ReadAll(path), "[audio]\nbuffer=64\n");
  // A value with a line break cannot smuggle in a key.
  s.audioInDev = "a\nbuffer=32";
  ASSERT_TRUE(s.Write(path));
  AppSettings back;
  ASSERT_TRUE(back.Read(path));
  EXPECT_EQ(back.bufferSize, 512);
}
