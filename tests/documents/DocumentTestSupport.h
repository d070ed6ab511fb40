#pragma once
// Support for the document tests: a plug-in object that records what it sends
// to the page, a scripted dialog double, and a private home folder per test
// (Documents, the settings folder) so nothing touches the real user's files.

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/FileDialogs.h"
#include "core/MsgTag.h"
#include "core/Ondrel.h"
#include "documents/PresetLibrary.h"
#include "platform/Base64.h"
#include "support/PreparedPlugin.h"
#include "support/PrivateUserFolders.h"

namespace odl::test
{

// Answers dialogs from a script: each Show takes the next answer (a path, or
// cancel when the script is empty or the answer is empty) and records the
// request it was given.
class ScriptedFileDialogs : public FileDialogs
{
public:
  bool Show(const FileDialogRequest& request, std::filesystem::path& chosen) override
  {
    requests.push_back(request);
    if (answers.empty())
      return false;
    const std::filesystem::path answer = answers.front();
    answers.pop_front();
    if (answer.empty())
      return false;
    chosen = answer;
    return true;
  }

  std::deque<std::filesystem::path> answers;
  std::vector<FileDialogRequest> requests;
};

struct PageMessage
{
  int tag;
  std::string text;
};

class DocumentOndrel : public Ondrel
{
public:
  DocumentOndrel()
      : Ondrel(iplug::InstanceInfo{})
  {
  }

  static std::unique_ptr<DocumentOndrel> Make(double sampleRate = 48000.0)
  {
    auto p = MakeWithManualTimer<DocumentOndrel>();
    auto dialogs = std::make_unique<ScriptedFileDialogs>();
    p->dialogs = dialogs.get();
    p->SetFileDialogs(std::move(dialogs));
    Prepare(*p, {sampleRate});
    p->messages.clear();
    return p;
  }

  bool SendArbitraryMsgFromDelegate(int msgTag, int dataSize, const void* data) override
  {
    messages.push_back({msgTag, std::string(static_cast<const char*>(data), static_cast<size_t>(dataSize))});
    return true;
  }

  // The JSON messages sent with a tag, oldest first.
  std::vector<nlohmann::json> Json(int tag) const
  {
    std::vector<nlohmann::json> out;
    for (const auto& m : messages)
      if (m.tag == tag)
        out.push_back(nlohmann::json::parse(m.text));
    return out;
  }

  // Idle ticks until a whole library listing (one message, or all of its
  // pieces) has been sent, or a minute passes: the library is scanned on
  // another thread and its listing goes out at a tick. The listing's
  // messages, oldest first; empty when none came.
  std::vector<nlohmann::json> TickUntilLibrary()
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;)
    {
      const std::vector<nlohmann::json> sent = Json(kMsgTagPresetLibrary);
      if (!sent.empty())
      {
        const nlohmann::json& last = sent.back();
        if (!last.contains("part") || last["part"].get<size_t>() + 1 == last["parts"].get<size_t>())
          return sent;
      }
      if (std::chrono::steady_clock::now() > end)
        return {};
      OnIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void SetPlain(int idx, double plain) { GetParam(idx)->Set(plain); }
  double Plain(int idx) const { return GetParam(idx)->Value(); }
  double Normalized(int idx) const { return GetParam(idx)->GetNormalized(); }

  void Render(int frames, std::vector<double>& left, std::vector<double>& right)
  {
    left.assign(static_cast<size_t>(frames), 0.0);
    right.assign(static_cast<size_t>(frames), 0.0);
    double* outs[2] = {left.data(), right.data()};
    ProcessBlock(nullptr, outs, frames);
    ClearOutgoingMidi();
  }

  void Note(bool on, int note, int velocity = 100)
  {
    iplug::IMidiMsg m;
    if (on)
      m.MakeNoteOnMsg(note, velocity, 0);
    else
      m.MakeNoteOffMsg(note, 0);
    ProcessMidiMsg(m);
  }

  ScriptedFileDialogs* dialogs = nullptr;
  std::vector<PageMessage> messages;
};

// The largest step between neighbouring samples of either channel.
inline double MaxStep(const std::vector<double>& l, const std::vector<double>& r)
{
  double m = 0.0;
  for (size_t i = 1; i < l.size(); ++i)
    m = std::max({m, std::fabs(l[i] - l[i - 1]), std::fabs(r[i] - r[i - 1])});
  return m;
}

inline double Peak(const std::vector<double>& x)
{
  double m = 0.0;
  for (double v : x)
    m = std::max(m, std::fabs(v));
  return m;
}

// What the page holds after the library messages it was sent, in order: the
// last whole message, or the last complete run of pieces.
class PageLibrary
{
public:
  void Take(std::vector<PageMessage>& messages)
  {
    for (const PageMessage& m : messages)
    {
      if (m.tag != kMsgTagPresetLibrary)
        continue;
      const nlohmann::json j = nlohmann::json::parse(m.text);
      if (!j.contains("part"))
      {
        patches = j["patches"];
        continue;
      }
      if (j["part"] == 0)
        mPending = nlohmann::json::array();
      for (const auto& e : j["patches"])
        mPending.push_back(e);
      if (j["part"].get<size_t>() + 1 == j["parts"].get<size_t>())
        patches = mPending;
    }
    messages.clear();
  }

  nlohmann::json patches = nlohmann::json::array();

private:
  nlohmann::json mPending = nlohmann::json::array();
};

// The calls a test makes into the plug-in as a host's UI thread would (the
// test's own thread), each with the library files it walked to or read on
// this thread (LibraryFilesVisitedOnThisThread). The library is listed on
// the instance's own thread, so a call's share is none, whatever the
// library's size and the machine's speed; the call with the most is kept.
class UiThreadCalls
{
public:
  template <class F> void Call(const char* what, F&& call)
  {
    const size_t before = LibraryFilesVisitedOnThisThread();
    call();
    const size_t files = LibraryFilesVisitedOnThisThread() - before;
    if (files > mostFiles)
    {
      mostFiles = files;
      mostCall = what;
    }
  }

  size_t mostFiles = 0;
  std::string mostCall = "none";
};

// A private home: HOME, XDG_CONFIG_HOME and the Documents folder point into a
// fresh folder in the program's temporary folder for the life of the fixture.
class TempHome : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Throws when the folder cannot be made, which ends a derived fixture's
    // SetUp too: none of it may go on with an empty home (the working folder).
    home = MakePrivateFolder("odl-doc");
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
    {
      const char* v = std::getenv(name);
      saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    root = home / "Documents" / "Ondrel";
  }
  void TearDown() override
  {
    for (const auto& [name, value] : saved)
    {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }

  static void WriteText(const std::filesystem::path& p, const std::string& text)
  {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  static std::string ReadText(const std::filesystem::path& p)
  {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }

  std::filesystem::path home;
  std::filesystem::path root;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

} // namespace odl::test
