#pragma once
// A plug-in object with a recording web view, a log and a settings folder of
// its own for one test, and readers for the script calls it sent the page.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "core/Logger.h"
#include "core/MsgTag.h"
#include "core/Ondrel.h"
#include "platform/Base64.h"
#include "support/PreparedPlugin.h"
#include "support/RecordingWebViewBackend.h"

namespace odl::test
{

class EditorOndrel : public Ondrel
{
public:
  explicit EditorOndrel(Edition edition)
      : Ondrel(iplug::InstanceInfo{}, edition)
  {
  }
  using Ondrel::mDeferredHeight;
  using Ondrel::mDeferredResize;
  using Ondrel::mDeferredWidth;
  using Ondrel::mPageBytes;
  using Ondrel::mPageFolderOverride;
  using Ondrel::mUriLauncher;
  using Ondrel::mUriOpener;
};

// One tagged message the page received: SAMFD(tag, announced, 'base64').
struct PageMessage
{
  int tag = 0;
  int announced = 0;
  std::string payload;
};

inline std::optional<PageMessage> ParseSamfd(const std::string& script)
{
  PageMessage m;
  char quote = 0;
  int consumed = 0;
  if (std::sscanf(script.c_str(), "SAMFD(%d, %d, %c%n", &m.tag, &m.announced, &quote, &consumed) != 3 || quote != '\'')
    return std::nullopt;
  const size_t end = script.rfind("')");
  if (end == std::string::npos || end + 2 != script.size() || end < static_cast<size_t>(consumed))
    return std::nullopt;
  std::vector<uint8_t> bytes;
  if (!iplug::Base64Decode(script.substr(static_cast<size_t>(consumed), end - static_cast<size_t>(consumed)), bytes))
    return std::nullopt;
  m.payload.assign(bytes.begin(), bytes.end());
  return m;
}

class EditorFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // One folder for the test (a table's case names it with a slash).
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    mDir = std::filesystem::temp_directory_path() / ("odl-editor-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(mDir);
    std::filesystem::create_directories(mDir / "tmp");
    for (const char* v : {"TEMP", "XDG_CONFIG_HOME", "HOME", "LC_ALL", "LC_MESSAGES", "LANG"})
    {
      const char* old = std::getenv(v);
      mSaved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
    }
    ::setenv("TEMP", (mDir / "tmp").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (mDir / "config").c_str(), 1);
    ::setenv("HOME", (mDir / "home").c_str(), 1);
    // An English user locale, unless a test says otherwise (the page's
    // language is seeded from it).
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "en_US.UTF-8", 1);
    Logger::Instance().ResetForTesting();
  }

  void TearDown() override
  {
    mPlug.reset();
    Logger::Instance().ResetForTesting();
    for (auto& [name, value] : mSaved)
    {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    std::error_code ec;
    std::filesystem::remove_all(mDir, ec);
  }

  EditorOndrel& Make(Edition edition = Edition::Instrument)
  {
    mPlug = MakeWithManualTimer<EditorOndrel>(edition);
    mPlug->OnParamReset(iplug::kReset);
    mRecorder = RecordingWebViewBackend::OpenIn(*mPlug);
    mRecorder->mScripts.clear();
    return *mPlug;
  }

  std::vector<std::string>& Scripts() { return mRecorder->mScripts; }

  std::vector<PageMessage> Messages()
  {
    std::vector<PageMessage> out;
    for (const auto& s : Scripts())
      if (auto m = ParseSamfd(s))
        out.push_back(*m);
    return out;
  }

  std::string Log()
  {
    std::ifstream in(mDir / "tmp" / "ondrel.log", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  bool Send(int tag, const std::string& payload)
  {
    return mPlug->OnMessage(tag, -1, static_cast<int>(payload.size()), payload.empty() ? nullptr : payload.data());
  }

  // The library listed on the page, as after its first load: a refresh, then
  // idle ticks until the listing has gone out (the library is scanned on
  // another thread, its listing sent at a tick); what was sent is then
  // forgotten.
  void ListLibrary()
  {
    Send(kMsgTagPresetAction, R"({"operation":"refreshLibrary"})");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto listed = [this]
    {
      for (const auto& m : Messages())
        if (m.tag == kMsgTagPresetLibrary)
          return true;
      return false;
    };
    while (!listed() && std::chrono::steady_clock::now() < end)
    {
      mPlug->OnIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(listed()) << "no library listing within a minute";
    Scripts().clear();
  }

  std::filesystem::path mDir;
  std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
  std::unique_ptr<EditorOndrel> mPlug;
  std::shared_ptr<RecordingWebViewBackend> mRecorder;
};

} // namespace odl::test
