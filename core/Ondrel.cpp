#include "core/Ondrel.h"

#include "core/HelperFileDialogs.h"
#include "core/Logger.h"
#include "core/ParamDeclarations.h"
#include "core/ParamRangeTable.h"

namespace odl
{

Ondrel::Ondrel(const iplug::InstanceInfo& info, Edition edition)
    : OndrelBase(MakeConfig(edition))
    , mEdition(edition)
    , mFxChain(std::make_unique<dsp::FxChain>())
    , mFileDialogs(std::make_unique<HelperFileDialogs>([this] { return GetWebViewBackend(); }))
{
  (void)info;
  ODL_LOG("ctor: kNumParams=%d, maxJSStringLength=%d", kNumParams, kMaxJSStringLength);
  BuildParamRangeTable();
  mLowerLayer.SetIsLower(true);
  SetMaxJSStringLength(kMaxJSStringLength);
  DeclareAllParams(*this, edition == Edition::Effect);
  if (edition == Edition::Effect)
  {
    mLogicalWidth = kFxEditorWidth;
    mLogicalHeight = kFxEditorHeight;
  }
  // The page's preferences and the knob mode they name.
  LoadUIPrefs();
  ApplyKnobMode();
  // The default MIDI map (AppliesDefaultMidiMap) and the saved editor size
  // (KeepsWindowState) are loaded here for the editions that use them.
  InitEditorBridge();
  EnableIdle();
}

Ondrel::~Ondrel()
{
  // No idle tick may reach a half-destroyed object.
  StopTimer();
}

OndrelBase* MakeOndrel(const iplug::InstanceInfo& info)
{
  return new Ondrel(info, Edition::Instrument);
}

} // namespace odl
