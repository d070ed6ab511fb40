// ondrel-pagehost: the real plug-in core for browser tests of the editor
// page. A null audio thread renders blocks of silence-bound audio every
// 10 ms (so the page's short MIDI reaches ProcessMidiMsg as in a host), the
// 20 ms idle tick runs on its own thread, and the editor speaks the helper's
// protocol on stdin/stdout (PageHostBackend). It ends when its input ends.
//
//   ondrel-pagehost [--fx] [--save-to FOLDER]
//
// With --save-to every save dialog is answered with the proposed file name
// in FOLDER; open and folder dialogs are cancelled (as are all dialogs
// without it).
//
// Everything it logs goes to the usual log file; its settings folder is the
// user's unless XDG_CONFIG_HOME says otherwise (tests point it elsewhere).

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "PageHostBackend.h"
#include "core/FileDialogs.h"
#include "core/Ondrel.h"

namespace
{

class HostedOndrel : public odl::Ondrel
{
public:
  explicit HostedOndrel(odl::Edition edition)
      : Ondrel(iplug::InstanceInfo{}, edition)
  {
  }
  void ProcessMidiMsg(const iplug::IMidiMsg& msg) override
  {
    const int kind = msg.mStatus >> 4;
    if (kind == 0x9 && msg.mData2 > 0)
    {
      mLastNote.store(msg.mData1 | (msg.mData2 << 8) | ((msg.mStatus & 0x0F) << 16));
      mNoteOns.fetch_add(1);
    }
    Ondrel::ProcessMidiMsg(msg);
  }
  std::atomic<int> mNoteOns{0};
  std::atomic<int> mLastNote{-1};
};

constexpr double kSampleRate = 48000.0;
constexpr int kBlockFrames = 480;

} // namespace

int main(int argc, char** argv)
{
  std::signal(SIGPIPE, SIG_IGN);
  bool fx = false;
  std::filesystem::path saveFolder;
  for (int i = 1; i < argc; ++i)
  {
    if (std::strcmp(argv[i], "--fx") == 0)
      fx = true;
    else if (std::strcmp(argv[i], "--save-to") == 0 && i + 1 < argc)
      saveFolder = argv[++i];
  }
  auto plug = std::make_unique<HostedOndrel>(fx ? odl::Edition::Effect : odl::Edition::Instrument);
  if (!saveFolder.empty())
    plug->SetFileDialogs(std::make_unique<odl::FunctionFileDialogs>(
        [saveFolder](const odl::FileDialogRequest& request, std::filesystem::path& chosen)
        {
          if (!request.save || request.pickFolder || request.fileName.empty())
            return false;
          chosen = saveFolder / request.fileName;
          return true;
        }));
  plug->OnParamReset(iplug::kReset);
  plug->SetSampleRate(kSampleRate);
  plug->OnReset();

  HostedOndrel* p = plug.get();
  odl::pagehost::PageHostBackend* backend = nullptr;
  plug->SetWebViewBackendFactory(
      [&backend, p](iplug::IWebView& view)
      {
        auto b = std::make_unique<odl::pagehost::PageHostBackend>(
            view,
            [p]
            {
              nlohmann::json state;
              nlohmann::json values = nlohmann::json::array();
              for (int i = 0; i < odl::kNumParams; ++i)
                values.push_back(p->GetParam(i)->GetNormalized());
              state["values"] = values;
              state["noteOns"] = p->mNoteOns.load();
              const int last = p->mLastNote.load();
              if (last >= 0)
                state["lastNote"] = {
                    {"note", last & 0xFF}, {"velocity", (last >> 8) & 0xFF}, {"channel", (last >> 16) & 0x0F}};
              // The texts the core keeps for the page.
              state["uiPrefs"] = p->GetUIPrefs();
              state["knobMode"] = p->GetKnobMode();
              state["bankState"] = p->GetBankState();
              return state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            });
        backend = b.get();
        return b;
      });

  // The null audio thread.
  std::atomic<bool> running{true};
  std::thread audio(
      [&]
      {
        std::vector<double> left(kBlockFrames), right(kBlockFrames);
        double* outs[2] = {left.data(), right.data()};
        auto next = std::chrono::steady_clock::now();
        while (running.load())
        {
          iplug::IMidiMsg msg;
          while (p->PopMidiFromEditor(msg))
            p->ProcessMidiMsg(msg);
          p->ProcessBlock(nullptr, outs, kBlockFrames);
          p->ClearOutgoingMidi();
          next += std::chrono::milliseconds(10);
          std::this_thread::sleep_until(next);
        }
      });

  // The editor opens as a host's view would; the idle tick pumps it.
  plug->OpenWindow(reinterpret_cast<void*>(1));
  while (backend && !backend->InputEnded())
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

  plug->CloseEditorWindow();
  running.store(false);
  audio.join();
  plug.reset();
  return 0;
}
