// Ondrel: making and ending the plug-in object. Here, at the top of the three
// libraries that hold it (core, documents, editor), so that the object's
// virtual table, which names the editor half's members, is kept here too and
// the core refers to nothing above it. UI thread, under the process-wide
// construction lock.

#include "core/HelperFileDialogs.h"
#include "core/Ondrel.h"
#include "documents/PresetLibraryWorker.h"
#include "editor/EditorWindowSize.h"
#include "editor/OndrelWindowHost.h"
#include "editor/UriLauncher.h"

namespace odl
{

Ondrel::Ondrel(const iplug::InstanceInfo& info, Edition edition)
    : OndrelBase(MakeConfig(edition))
    , mEdition(edition)
    , mFxChain(std::make_unique<dsp::FxChain>())
    , mUriLauncher(std::make_unique<UriLauncher>())
    , mFileDialogs(std::make_unique<HelperFileDialogs>([this] { return GetWebViewBackend(); }))
    , mPresetLibraryWorker(std::make_unique<PresetLibraryWorker>())
{
  (void)info;
  ConstructCore();
  mWindowHost = std::make_unique<WindowHost>(*this);
  mWindowSize = std::make_unique<EditorWindowSize>(*mWindowHost, EditorWindowSize::RulesOf(edition));
  // The page's preferences and the knob mode they name.
  LoadUIPrefs();
  ApplyKnobMode();
  // The effect edition never reads the saved editor size.
  if (edition != Edition::Effect)
    mWindowSize->LoadWindowState();
  InitEditorBridge();
  EnableIdle();
}

Ondrel::~Ondrel()
{
  // No idle tick may reach a half-destroyed object, and no answer of the
  // web view (a clipboard read, a script result) may either.
  StopTimer();
  CloseWebView();
}

} // namespace odl
