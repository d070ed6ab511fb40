// Ondrel (and Ondrel-FX, built from this file as the effect edition, see
// fxedition/BuildEdition.h): the standalone program. One window with the
// editor page, its own audio driver and MIDI ports, one running instance per
// edition.
//
//   Ondrel [--no-io] [--screenshot PATH]
//
// ODL_DUMP_SCHEMA_PATH / ODL_DUMP_CURVES_PATH: write the parameter model and
// end (no window, no display needed).

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <new>

#include <gtk/gtk.h>

#include "core/Logger.h"
#include "core/Ondrel.h"
#include "core/UserFolders.h"
#include "core/FileDialogs.h"
#include "editor/EditorWindowSize.h"
#include "editor/helper/GtkFileChooser.h"
#include "fxedition/BuildEdition.h"
#include "fxedition/EditionFactory.h"
#include "hwlink/RtMidiBackend.h"
#include "platform/CallbackGuard.h"
#include "standalone/AppHost.h"
#include "standalone/AppPlugin.h"
#include "standalone/ChildProcesses.h"
#include "standalone/CommandLine.h"
#include "standalone/CrashHandler.h"
#include "standalone/MainWindow.h"
#include "standalone/ParamDumps.h"
#include "standalone/PreferencesDialog.h"
#include "standalone/SingleInstance.h"
#include "standalone/StandaloneMidiPortsFile.h"
#include "standalone/WebKitViewBackend.h"

namespace
{
using namespace odl;
using namespace odl::app;

constexpr Edition kEdition = kBuildEdition;
constexpr const char* kInstanceName = kEdition == Edition::Effect ? "Ondrel-FX" : "Ondrel";
using Plugin = AppPlugin<EditionFactory::Class<kEdition>>;
std::unique_ptr<Plugin> MakePlugin()
{
  std::unique_ptr<Plugin> plugin = EditionFactory::Make<kEdition, AppPlugin>(iplug::InstanceInfo{});
  if (!plugin)
    throw std::bad_alloc();
  return plugin;
}

// How long WebKit's processes may take to end at exit before they are
// killed (they end within milliseconds when asked).
constexpr int kWebKitGraceMs = 3000;

// A run without devices: the MKS-80 link's ports are not made either.
class NoMidiDevices : public hwlink::MidiBackend
{
public:
  std::unique_ptr<Port> CreateInput(const std::string&, unsigned) override { throw Refusal(); }
  std::unique_ptr<Port> CreateOutput(const std::string&) override { throw Refusal(); }

private:
  static std::runtime_error Refusal() { return std::runtime_error("no MIDI devices in this run (--no-io)"); }
};

std::filesystem::path SettingsPath()
{
  std::filesystem::path folder = LocalDataFolder();
  if (kEdition == Edition::Effect)
    folder = folder.parent_path() / "Ondrel-FX";
  return folder / "settings.ini";
}

int RunProgram(int argc, char** argv)
{
  gtk_disable_setlocale(); // numbers that leave the program keep their points
  std::signal(SIGPIPE, SIG_IGN);
  // The program's own writers stop before the file size limit; any other
  // (the graphics driver's shader cache, a dump written by a stream) then
  // gets an error (EFBIG) instead of the signal that would end the program.
  std::signal(SIGXFSZ, SIG_IGN);
  const CommandLine cmd = CommandLine::Parse(argc, argv);
  // The idle tick runs on the GTK main thread, where the web view lives.
  iplug::IPlugAPIBase::SetTimerFactory([](iplug::Timer::Callback cb, int ms)
                                       { return std::make_unique<iplug::ManualTimer>(std::move(cb), ms); });

  if (cmd.noIo)
    Ondrel::SetMidiBackendFactory([] { return std::make_unique<NoMidiDevices>(); });

  // The dumps need neither a display nor the single-instance guard.
  if (ParamDumps::Requested())
  {
    CrashHandler::Install();
    std::unique_ptr<Plugin> plugin = MakePlugin();
    return ParamDumps::RunFromEnvironment(*plugin).value_or(0);
  }

  // A second start asks the first to come forward before it logs anything
  // (its first log line would move the running instance's log aside).
  SingleInstance instance(kInstanceName);
  std::string instanceError;
  if (!instance.Acquire(instanceError))
  {
    if (instanceError.empty())
    {
      const bool raised = instance.RaiseFirst();
      std::fprintf(stderr, "%s is already running%s.\n", kInstanceName,
                   raised ? "; its window was brought forward" : "");
      return 0;
    }
    std::fprintf(stderr, "%s: %s (starting without the single-instance guard)\n", kInstanceName, instanceError.c_str());
  }

  if (!gtk_init_check(&argc, &argv))
  {
    std::fprintf(stderr, "%s: cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)\n", kInstanceName);
    return 1;
  }

  CrashHandler::Install();
  // What a GTK callback catches goes into the log like everything else.
  iplug::CallbackGuard::SetReporter([](const char* line) { ODL_LOG("%s", line); });
  std::unique_ptr<Plugin> plugin = MakePlugin();

  Plugin* p = plugin.get();
  hwlink::RtMidiBackend midi;
  AppHost::Options hostOptions;
  hostOptions.edition = kEdition;
  hostOptions.noIo = cmd.noIo;
  hostOptions.settingsPath = SettingsPath();
  hostOptions.midi = cmd.noIo ? nullptr : &midi;
  hostOptions.makeDriver = [](int type, std::string& error) { return MakeRtAudioDriver(type, error); };
  hostOptions.makePlugin = [&plugin]() -> std::unique_ptr<iplug::IPlugVST3> { return std::move(plugin); };
  auto host = std::make_unique<AppHost>(std::move(hostOptions));
  host->Init();

  // The MKS-80 link: its saved ports reopen at the first idle ticks; while
  // no direct output is open its messages leave through our MIDI output
  // (the instrument's; the effect edition sends no MIDI).
  if (!cmd.noIo)
    p->LoadStandaloneMidi(StandaloneMidiPortsFile::DefaultPath());
  if (kEdition == Edition::Instrument)
    p->sendToMidiOutput = [&host](const uint8_t* data, size_t size) { return host->SendFromUi(data, size); };

  WebKitViewBackend* backend = nullptr;
  p->SetWebViewBackendFactory(
      [&backend](iplug::IWebView& view)
      {
        auto b = std::make_unique<WebKitViewBackend>(view);
        backend = b.get();
        return b;
      });

  MainWindow::Options winOptions;
  winOptions.title = host->WindowTitle();
  winOptions.screenshotPath = cmd.screenshotPath;
  winOptions.edition = kEdition;
  winOptions.idleTimer = dynamic_cast<iplug::ManualTimer*>(p->GetTimer());
  winOptions.instance = &instance;
  winOptions.openEditor = [p](GtkWidget* content) { return p->OpenWindow(content) != nullptr; };
  winOptions.closeEditor = [p, &backend]
  {
    p->CloseEditorWindow();
    backend = nullptr;
  };
  winOptions.pageLoaded = [&backend, p]
  { return backend && backend->PageLoaded() && p->PageHasInitialState() && backend->PageDrawn(); };
  winOptions.snapshotContent = [&backend](std::function<void(cairo_surface_t*)> done)
  {
    if (backend)
      backend->Snapshot(std::move(done));
    else
      done(nullptr);
  };
  MainWindow* windowPtr = nullptr;
  winOptions.showPreferences = [&host, &windowPtr]
  {
    if (!windowPtr)
      return;
    PreferencesDialog::Run(windowPtr->Window(), *host);
    windowPtr->SetTitle(host->WindowTitle());
  };
  winOptions.contentResized = [p](int width, int height, int scale)
  {
    p->SetDesktopScale(static_cast<float>(scale));
    p->SetParentClientSize(width, height);
    p->OnParentWindowResize(width, height);
  };
  winOptions.sizeLimits = [p](int& minW, int& minH, int& maxW, int& maxH)
  {
    minW = p->GetMinWidth();
    minH = p->GetMinHeight();
    maxW = p->GetMaxWidth();
    maxH = p->GetMaxHeight();
  };
  // A saved size this screen cannot show stays in the file for one that can.
  winOptions.openedFitted = [p](int width, int height) {
    p->GetWindowSize().StateFile().ShowingInstead({width, height});
  };
  // The window opens at the size saved last ("window-state.json"; the
  // effect edition has its one size), as far as the screen can show it.
  const EditorWindowSize::Size size = p->GetWindowSize().Logical();
  auto window = std::make_unique<MainWindow>(std::move(winOptions), size.width, size.height);
  windowPtr = window.get();
  p->resizeWindow = [windowPtr](int width, int height) { windowPtr->SetContentSize(width, height); };
  // A device chosen in the Preferences (or lost) shows in the title.
  host->SetAudioChangedListener([windowPtr, &host] { windowPtr->SetTitle(host->WindowTitle()); });
  window->Create();
  // File and folder dialogs: GTK's chooser, modal to this window, on the GTK thread.
  p->SetFileDialogs(std::make_unique<odl::FunctionFileDialogs>(
      [windowPtr](const odl::FileDialogRequest& request, std::filesystem::path& chosen)
      { return odl::helper::RunFileChooser(windowPtr->Window(), request, chosen); }));

  // A driver without any device (no sound card, no JACK server): the user is
  // asked to check the audio settings, in a box that leaves the window usable.
  // A device that is there but does not open is told by the title alone.
  if (host->NoAudioDevice())
  {
    GtkWidget* notice = gtk_message_dialog_new(window->Window(), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                                               GTK_BUTTONS_OK, "%s", kCheckAudioSettingsText);
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(notice),
        "%s has no audio device: Ondrel runs on the null driver, without sound. Choose a driver and a device in "
        "File > Preferences.",
        DriverTypeName(host->Settings().driverType));
    gtk_window_set_title(GTK_WINDOW(notice), kNoAudioDeviceTitle);
    g_signal_connect(notice, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(notice);
  }

  const int code = window->Run();
  host->SetAudioChangedListener(nullptr);
  p->resizeWindow = nullptr;
  p->sendToMidiOutput = nullptr;
  p->SetFileDialogs(std::make_unique<odl::NoFileDialogs>());
  window.reset(); // closes the editor (its page's web process is ended with it)
  // WebKit's own processes go before we do: left to notice our exit, they
  // may run on for seconds. The main loop does not run again from here: a
  // process WebKit was still starting would end the program from its
  // launcher.
  const auto endingWebKit = std::chrono::steady_clock::now();
  const int killed = ChildProcesses::EndAll("WebKit", std::chrono::milliseconds(kWebKitGraceMs));
  ODL_LOG("%s: WebKit's processes ended in %lld ms%s", kInstanceName,
          static_cast<long long>(
              std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - endingWebKit)
                  .count()),
          killed > 0 ? " (some were killed)" : "");
  host.reset(); // stops audio and MIDI, then the plug-in goes
  ODL_LOG("%s: ended (%d)", kInstanceName, code);
  return code;
}
} // namespace

int main(int argc, char** argv)
{
  try
  {
    return RunProgram(argc, argv);
  }
  catch (const std::exception& e)
  {
    std::fprintf(stderr, "Ondrel: %s\n", e.what());
    ODL_LOG("Start-up failed: %s", e.what());
    return 1;
  }
}
