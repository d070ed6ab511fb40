// The effect edition's configuration, and what its construction leaves out:
// no default MIDI map, no window state.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FxTestSupport.h"
#include "core/ParamIndex.h"
#include "core/UserFolders.h"
#include "platform/IPlugConstants.h"
#include "tests/support/PrivateUserFolders.h"

namespace odl::test
{
namespace
{

// Equal minimum and maximum width and height hold the editor to one size; the instrument is built
// only to compare manufacturer IDs.
TEST(EffectConfig, TheEditionIsAStereoEffectWithoutHostMidi)
{
  auto fx = TestOndrelFx::Make();
  auto instrument = MakeInstrument();
  EXPECT_EQ(fx->GetEdition(), Edition::Effect);
  EXPECT_STREQ(fx->GetPluginName(), "Ondrel FX");
  EXPECT_STREQ(fx->GetProductName(), "Ondrel FX");
  EXPECT_STREQ(fx->GetMfrName(), "Pellworth");
  EXPECT_EQ(fx->GetUniqueID(), iplug::MakeFourCC('O', 'D', 'f', 'x'));
  EXPECT_EQ(fx->GetMfrID(), instrument->GetMfrID());
  EXPECT_EQ(fx->GetPluginVersion(), 0x00010010);
  EXPECT_EQ(fx->NInChannels(), 2);
  EXPECT_EQ(fx->NOutChannels(), 2);
  EXPECT_FALSE(fx->DoesMIDIIn());
  EXPECT_FALSE(fx->DoesMIDIOut());
  EXPECT_FALSE(fx->IsInstrument());
  EXPECT_EQ(fx->GetLatency(), 0);
  EXPECT_EQ(fx->NParams(), 378);
  EXPECT_EQ(fx->GetEditorWidth(), 900);
  EXPECT_EQ(fx->GetEditorHeight(), 200);
  EXPECT_EQ(fx->GetMinWidth(), 900);
  EXPECT_EQ(fx->GetMaxWidth(), 900);
  EXPECT_EQ(fx->GetMinHeight(), 200);
  EXPECT_EQ(fx->GetMaxHeight(), 200);
  EXPECT_FALSE(AppliesDefaultMidiMap(Edition::Effect));
  EXPECT_FALSE(KeepsWindowState(Edition::Effect));
  EXPECT_TRUE(AppliesDefaultMidiMap(Edition::Instrument));
  EXPECT_TRUE(KeepsWindowState(Edition::Instrument));
}

// The range from -30 to 0 in 0.5 steps gives 61 values; both the default and the starting value
// sit at the top.
TEST(EffectConfig, MasterDefaultsToZeroDecibelsInItsOwnRange)
{
  auto fx = TestOndrelFx::Make();
  const iplug::IParam* master = fx->GetParam(kMaster);
  EXPECT_STREQ(master->GetName(), "Master");
  EXPECT_EQ(master->GetDefault(), 0.0);
  EXPECT_EQ(master->Value(), 0.0);
  EXPECT_EQ(master->GetMin(), -30.0);
  EXPECT_EQ(master->GetMax(), 0.0);
  EXPECT_EQ(master->GetStep(), 0.5);
}

// The chunk comes from the instrument, yet the bank state string passes through unchanged while
// every size figure stays at 900 x 200.
TEST(EffectConfig, ARestoredStateWithExpandedTonesKeepsTheFixedEditorSize)
{
  auto instrument = MakeInstrument();
  instrument->SetBankState("{\"expandedTones\":true}");
  iplug::IByteChunk chunk;
  ASSERT_TRUE(instrument->SerializeState(chunk));
  auto fx = TestOndrelFx::Make();
  // A negative position from UnserializeState means failure; starting at offset 0 lets the same
  // chunk be read again below.
  ASSERT_GE(fx->UnserializeState(chunk, 0), 0);
  EXPECT_EQ(fx->GetBankState(), "{\"expandedTones\":true}");
  EXPECT_EQ(fx->GetMinWidth(), 900);
  EXPECT_EQ(fx->GetMaxWidth(), 900);
  EXPECT_EQ(fx->GetMinHeight(), 200);
  EXPECT_EQ(fx->GetMaxHeight(), 200);
  EXPECT_EQ(fx->GetEditorWidth(), 900);
  EXPECT_EQ(fx->GetEditorHeight(), 200);
  // The instrument itself grows its minimum height.
  ASSERT_GE(instrument->UnserializeState(chunk, 0), 0);
  // The instrument reaching 1000 shows that the flag really is in the state.
  EXPECT_EQ(instrument->GetMinHeight(), 1000);
}

// The settings folder holds a default MIDI map and a saved window state; the
// effect edition's life (construction, ticks, state, release) opens neither.
TEST(EffectConfig, NeitherTheDefaultMapNorTheWindowStateIsOpened)
{
  std::filesystem::path base;
  ASSERT_NO_THROW(base = MakePrivateFolder("ondrel-fx-config"));
  // The value is copied at once, since the pointer getenv returns may not stay valid after setenv.
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = oldConfig ? oldConfig : "";
  setenv("XDG_CONFIG_HOME", base.c_str(), 1);
  const std::filesystem::path folder = UserDataFolder();
  std::filesystem::create_directories(folder);
  const std::string map = "{\"version\":1,\"map\":[{\"cc\":74,\"param\":26}]}\n";
  const std::string window = "{\n  \"editorWidth\": 1500,\n  \"editorHeight\": 900\n}\n";
  // Each ofstream temporary closes at the end of its statement, so these writes finish before the
  // watch exists.
  std::ofstream(folder / "default-midi-map.odm") << map;
  std::ofstream(folder / "window-state.json") << window;

  // Non-blocking, so a read with nothing queued fails at once, which ends the drain loop in
  // opened.
  const int fd = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(fd, 0);
  ASSERT_GE(inotify_add_watch(fd, folder.c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY | IN_CREATE | IN_DELETE), 0);
  auto opened = [fd]
  {
    std::string names;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = read(fd, buffer, sizeof(buffer))) > 0;)
      for (char* p = buffer; p < buffer + n;)
      {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        if (e->len > 0)
          names += std::string(e->name) + " ";
        // Each record is a header plus len bytes of padded name, so this steps to the next record.
        p += sizeof(inotify_event) + e->len;
      }
    return names;
  };

  {
    // The object is scoped so that its destruction, the release step, happens before the events
    // are drained.
    auto fx = TestOndrelFx::Make();
    for (int k = 0; k < 5; ++k)
      fx->OnTimer();
    iplug::IByteChunk chunk;
    ASSERT_TRUE(fx->SerializeState(chunk));
    EXPECT_GE(fx->UnserializeState(chunk, 0), 0);
    fx->CloseEditorWindow();
  }
  // Drained now so that seen holds only the effect's events and not those of the check read below.
  const std::string seen = opened();

  // The watch itself works: reading a file is seen.
  std::ifstream(folder / "window-state.json").get();
  // Without this second drain, a watch that saw nothing would let both absence checks pass.
  const std::string check = opened();

  close(fd);
  // Restores the variable as it was: its saved value, or unset when it had none.
  if (oldConfig)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  // The error_code form of remove_all reports a failure there instead of throwing.
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);

  EXPECT_EQ(seen.find("default-midi-map.odm"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("window-state.json"), std::string::npos) << seen;
  EXPECT_NE(check.find("window-state.json"), std::string::npos);
}

} // namespace
} // namespace odl::test
