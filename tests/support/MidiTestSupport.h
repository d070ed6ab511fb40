#pragma once
// The plug-in object's direct MIDI ports in tests: every instance of this
// program gets a scripted MIDI system (an empty one unless a test installs
// its own), never the machine's sequencer. MidiOndrel records the tagged
// messages it sends to the page and the edits it reports to the host.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Ondrel.h"
#include "support/FakeMidiBackend.h"
#include "support/PreparedPlugin.h"

namespace odl::test
{

// HOME and XDG_CONFIG_HOME point into a fresh folder while it lives, so the
// user data folder (the default MIDI map) and the documents are the test's.
class ScopedUserFolders
{
public:
  ScopedUserFolders();
  ~ScopedUserFolders();
  const std::filesystem::path& Root() const { return mRoot; }

private:
  std::filesystem::path mRoot;
  std::optional<std::string> mOldHome;
  std::optional<std::string> mOldConfig;
};

// Every Ondrel made while it lives uses `system`; afterwards, the system it
// replaced (outside every scope: an empty one, never the machine's
// sequencer). Scopes nest; only tests set the factory, and only through
// this. Test thread only.
class UseMidiSystem
{
public:
  explicit UseMidiSystem(std::shared_ptr<FakeMidiSystem> system);
  ~UseMidiSystem();
  UseMidiSystem(const UseMidiSystem&) = delete;
  UseMidiSystem& operator=(const UseMidiSystem&) = delete;
  static void InstallEmptyDefault();

private:
  static void Install(const std::shared_ptr<FakeMidiSystem>& system);
  std::shared_ptr<FakeMidiSystem> mPrevious;
};

class MidiOndrel : public Ondrel
{
public:
  using Ondrel::mMidiVolume;
  using Ondrel::mPortRestorePending;

  explicit MidiOndrel(Edition edition = Edition::Instrument)
      : Ondrel(iplug::InstanceInfo{}, edition)
  {
  }

  static std::unique_ptr<MidiOndrel> Make(Edition edition = Edition::Instrument)
  {
    auto p = MakePrepared<MidiOndrel>({}, edition);
    p->OnIdle(); // the full resend after the reset
    p->messages.clear();
    p->hostEdits.clear();
    p->hostCalls.clear();
    p->pageValues.clear();
    return p;
  }

  bool SendArbitraryMsgFromDelegate(int msgTag, int dataSize, const void* data) override
  {
    messages.emplace_back(msgTag, std::string(static_cast<const char*>(data), static_cast<size_t>(dataSize)));
    return true;
  }
  void BeginInformHostOfParamChange(int paramIdx) override { hostCalls.push_back("begin " + std::to_string(paramIdx)); }
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override
  {
    hostEdits.emplace_back(paramIdx, normalizedValue);
    hostCalls.push_back("perform " + std::to_string(paramIdx));
  }
  void EndInformHostOfParamChange(int paramIdx) override { hostCalls.push_back("end " + std::to_string(paramIdx)); }
  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override
  {
    if (normalized)
      pageValues.emplace_back(paramIdx, value);
  }

  // The JSON messages with this tag, oldest first.
  std::vector<nlohmann::json> Json(int tag) const
  {
    std::vector<nlohmann::json> out;
    for (const auto& [t, bytes] : messages)
      if (t == tag)
        out.push_back(nlohmann::json::parse(bytes));
    return out;
  }

  void Cc(int cc, int value)
  {
    iplug::IMidiMsg m;
    m.MakeControlChangeMsg(cc, value);
    ProcessMidiMsg(m);
  }

  std::vector<std::pair<int, std::string>> messages;
  std::vector<std::pair<int, double>> hostEdits;
  std::vector<std::string> hostCalls;             // "begin 118", "perform 118", "end 118", in order
  std::vector<std::pair<int, double>> pageValues; // "SPVFD"
};

} // namespace odl::test
