#include "core/Ondrel.h"

#include "core/Logger.h"
#include "core/ParamDeclarations.h"
#include "core/ParamRangeTable.h"
#include "hwlink/MidiStack.h"

namespace odl
{

Ondrel::Ondrel(const iplug::InstanceInfo& info, Edition edition)
    : OndrelBase(MakeConfig(edition))
    , mEdition(edition)
    , mFxChain(std::make_unique<dsp::FxChain>())
    , mFileDialogs(std::make_unique<NoFileDialogs>())
{
  (void)info;
  ODL_LOG("ctor: kNumParams=%d, maxJSStringLength=%d", kNumParams, kMaxJSStringLength);
  hwlink::MidiStack::LogOncePerProcess([](const std::string& line) { ODL_LOG("%s", line.c_str()); });
  BuildParamRangeTable();
  mLowerLayer.SetIsLower(true);
  SetMaxJSStringLength(kMaxJSStringLength);
  DeclareAllParams(*this, edition == Edition::Effect);
  mWindowSize = std::make_unique<EditorWindowSize>(
      mWindowHost, edition == Edition::Effect ? EditorWindowSize::EffectRules() : EditorWindowSize::InstrumentRules());
  // The page's preferences and the knob mode they name.
  LoadUIPrefs();
  ApplyKnobMode();
  // The default MIDI map (AppliesDefaultMidiMap) is loaded here for the
  // editions that use it; the effect edition never reads the saved size.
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

OndrelBase* MakeOndrel(const iplug::InstanceInfo& info)
{
  return new Ondrel(info, Edition::Instrument);
}

} // namespace odl
