#include "platform/vst3/Vst3ParamLayout.h"

#include <cmath>
#include <cstdio>

#include "platform/IPlugAPIBase.h"
#include "platform/vst3/Vst3Text.h"

namespace iplug
{

using namespace Steinberg;
using namespace Steinberg::Vst;

Vst3ParamLayout::Vst3ParamLayout(const IPluginBase& plug)
    : mPlug(plug)
    , mNPlugParams(plug.NParams())
{
  mUnitOfParam.assign(static_cast<size_t>(mNPlugParams), kRootUnitId);
  for (int i = 0; i < mNPlugParams; ++i)
  {
    const std::string group = plug.GetParam(i)->GetGroup();
    if (group.empty())
      continue;
    size_t u = 0;
    while (u < mUnitNames.size() && mUnitNames[u] != group)
      ++u;
    if (u == mUnitNames.size())
      mUnitNames.push_back(group);
    mUnitOfParam[static_cast<size_t>(i)] = static_cast<UnitID>(u + 1);
  }
}

bool Vst3ParamLayout::DecodeMidiParam(ParamID id, int& channel, int& controller)
{
  if (id < kMidiParamIdBase)
    return false;
  const ParamID rel = id - kMidiParamIdBase;
  const int ch = static_cast<int>(rel / 256);
  const int ctrl = static_cast<int>(rel % 256);
  if (ch >= kMidiChannels || ctrl >= kMidiControllers)
    return false;
  channel = ch;
  controller = ctrl;
  return true;
}

ParamID Vst3ParamLayout::MidiParamId(int channel, int controller)
{
  return kMidiParamIdBase + static_cast<ParamID>(channel) * 256 + static_cast<ParamID>(controller);
}

double Vst3ParamLayout::MidiParamResting(int controller)
{
  // Multiples of 2^-16, so a float holds each exactly. Hosts derive a
  // message's value as v / 16383, v / 16384 or (w + 1) / 2 for a wheel w of
  // -1..1 (14 bits), v / 127 or v / 128 (7 bits), in double or single
  // precision; each resting value lies in a gap of them all, at least 1.5e-5
  // from the nearest.
  constexpr double kStep = 1.0 / 65536.0;
  if (controller == kPitchBend)
    return 0.5 + kStep; // between 8192 / 16384 (the centre) and 8192 / 16383
  if (controller == kCtrlVolume)
    return 1.0 - 129.0 * kStep; // between 16351 / 16384 and 16352 / 16384
  return 129.0 * kStep;         // between 32 / 16383 and 33 / 16384
}

bool Vst3ParamLayout::IsMidiParamResting(int controller, double value)
{
  // Far from every message's value (1.5e-5 at the nearest), close enough to
  // take the resting values of earlier versions, which a saved project may
  // hand back: 0.25 / 127 and 126.75 / 127, 1.2e-7 away. Their pitch bend
  // rested at 0.5, a wheel's centre: that is now the centre's message, which
  // bends no note.
  constexpr double kTolerance = 1e-6;
  return std::fabs(value - MidiParamResting(controller)) <= kTolerance;
}

bool Vst3ParamLayout::IdAtIndex(int index, ParamID& id) const
{
  if (index < 0 || index >= NHostParams())
    return false;
  if (index < mNPlugParams)
    id = static_cast<ParamID>(index);
  else if (index == mNPlugParams)
    id = kBypassParamId;
  else
  {
    const int rel = index - mNPlugParams - 1;
    id = MidiParamId(rel / kMidiControllers, rel % kMidiControllers);
  }
  return true;
}

UnitID Vst3ParamLayout::UnitOf(int paramIdx) const
{
  if (paramIdx < 0 || paramIdx >= mNPlugParams)
    return kRootUnitId;
  return mUnitOfParam[static_cast<size_t>(paramIdx)];
}

bool Vst3ParamLayout::FillInfo(ParamID id, ParameterInfo& info) const
{
  info = ParameterInfo{};
  info.id = id;
  if (IsPlugParam(id))
  {
    const IParam* p = mPlug.GetParam(static_cast<int>(id));
    Utf8ToString128(p->GetName(), info.title);
    Utf8ToString128(p->GetName(), info.shortTitle);
    Utf8ToString128(p->GetLabel(), info.units);
    info.stepCount = p->GetStepCount();
    info.defaultNormalizedValue = p->GetDefault(true);
    info.unitId = UnitOf(static_cast<int>(id));
    info.flags = p->GetCanAutomate() ? ParameterInfo::kCanAutomate : ParameterInfo::kNoFlags;
    if (p->Type() == IParam::kTypeEnum)
      info.flags |= ParameterInfo::kIsList;
    return true;
  }
  if (IsBypass(id))
  {
    Utf8ToString128("Bypass", info.title);
    Utf8ToString128("Bypass", info.shortTitle);
    info.stepCount = 1;
    info.defaultNormalizedValue = 0.0;
    info.unitId = kRootUnitId;
    info.flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass;
    return true;
  }
  int channel = 0;
  int controller = 0;
  if (DecodeMidiParam(id, channel, controller))
  {
    char name[64];
    if (controller == kPitchBend)
      std::snprintf(name, sizeof(name), "Pitch Bend Ch %d", channel + 1);
    else if (controller == kAfterTouch)
      std::snprintf(name, sizeof(name), "Channel Pressure Ch %d", channel + 1);
    else
      std::snprintf(name, sizeof(name), "MIDI CC %d Ch %d", controller, channel + 1);
    Utf8ToString128(name, info.title);
    Utf8ToString128(name, info.shortTitle);
    info.stepCount = 0;
    info.defaultNormalizedValue = MidiParamResting(controller);
    info.unitId = kRootUnitId;
    info.flags = ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden;
    return true;
  }
  return false;
}

} // namespace iplug
