#include "core/Ondrel.h"

#include "core/Logger.h"
#include "core/ParamDeclarations.h"
#include "core/ParamRangeTable.h"

namespace odl
{

namespace
{
iplug::Config ConfigFor(Edition edition)
{
  (void)edition;
  return MakeInstrumentConfig();
}
} // namespace

Ondrel::Ondrel(const iplug::InstanceInfo& info, Edition edition)
    : OndrelBase(ConfigFor(edition))
    , mEdition(edition)
    , mFxChain(std::make_unique<dsp::FxChain>())
{
  (void)info;
  ODL_LOG("ctor: kNumParams=%d, maxJSStringLength=%d", kNumParams, kMaxJSStringLength);
  BuildParamRangeTable();
  mLowerLayer.SetIsLower(true);
  SetMaxJSStringLength(kMaxJSStringLength);
  DeclareAllParams(*this, edition == Edition::Effect);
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
