#include "core/Ondrel.h"

#include <algorithm>

#include "core/Logger.h"
#include "core/ParamDeclarations.h"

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

Ondrel::Ondrel(const iplug::InstanceInfo& info, Edition edition) : OndrelBase(ConfigFor(edition)), mEdition(edition)
{
  (void)info;
  ODL_LOG("ctor: kNumParams=%d, maxJSStringLength=%d", kNumParams, kMaxJSStringLength);
  SetMaxJSStringLength(kMaxJSStringLength);
  BuildParamRangeTable();
  DeclareAllParams(*this, edition == Edition::Effect);
}

Ondrel::~Ondrel()
{
  // No idle tick may reach a half-destroyed object.
  StopTimer();
}

void Ondrel::ProcessBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames)
{
  (void)inputs;
  if (!outputs || nFrames <= 0)
    return;
  for (int c = 0; c < NOutChannels(); ++c)
  {
    if (outputs[c])
      std::fill(outputs[c], outputs[c] + nFrames, 0.0);
  }
}

void Ondrel::ProcessMidiMsg(const iplug::IMidiMsg& msg)
{
  SendMidiMsg(msg);
}

void Ondrel::ProcessSysEx(const iplug::ISysEx& msg)
{
  (void)msg;
}

void Ondrel::OnReset() {}

void Ondrel::OnParamChange(int paramIdx)
{
  (void)paramIdx;
}

void Ondrel::OnParamReset(iplug::EParamSource source)
{
  OndrelBase::OnParamReset(source);
  mResendAllParams.store(1);
}

void Ondrel::OnParamChangeUI(int paramIdx, iplug::EParamSource source)
{
  (void)paramIdx;
  (void)source;
}

void Ondrel::OnIdle() {}

OndrelBase* MakeOndrel(const iplug::InstanceInfo& info)
{
  return new Ondrel(info, Edition::Instrument);
}

} // namespace odl
