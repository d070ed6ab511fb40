// Ondrel: the MIDI controller map and MIDI learn. ApplyMidiCc runs on the
// audio thread and takes no lock; everything else on the UI thread, except
// RebuildMidiCcCache and the cache update of a CC Map change, which may run
// on the host's state thread too. The cache, the knob mode and the learn
// fields are atomics read whole; the take-over records belong to the audio
// thread alone, and the other threads reset one by bumping its counter.

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Ondrel.h"
#include "core/OperationReply.h"
#include "hwlink/MidiMapDocument.h"

namespace odl
{

using hwlink::MidiMapDocument;

int Ondrel::CcOfParam(int paramIdx) const
{
  if (paramIdx < 0 || paramIdx >= kNumSynthParams)
    return -1;
  return mCcOfParam[static_cast<size_t>(paramIdx)].load(std::memory_order_relaxed);
}

void Ondrel::UpdateCcCacheEntry(int paramIdx)
{
  if (paramIdx < 0 || paramIdx >= kNumSynthParams)
    return;
  const double plain = ParamValue(kCcMapBase + paramIdx);
  const long r = std::isfinite(plain) ? std::lround(plain) : -1; // halves away from zero
  const auto k = static_cast<size_t>(paramIdx);
  mCcOfParam[k].store(r >= 0 && r <= 127 ? static_cast<int32_t>(r) : -1, std::memory_order_relaxed);
  mTakeoverResets[k].fetch_add(1, std::memory_order_release);
}

void Ondrel::RebuildMidiCcCache()
{
  for (int p = 0; p < kNumSynthParams; ++p)
    UpdateCcCacheEntry(p);
}

void Ondrel::ApplyMidiCc(int cc, int value)
{
  if (cc < 0 || cc > 119)
    return; // the channel-mode controllers 120..127 are never mapped
  const int32_t v = std::clamp(value, 0, 127);
  if (mLearnActive.load(std::memory_order_relaxed))
  {
    const int32_t target = mLearnTarget.load(std::memory_order_relaxed);
    if (MidiMapDocument::Learnable(target))
      LearnQueue.Push(MidiLearnEvent::Make(static_cast<uint32_t>(cc), static_cast<uint32_t>(target)));
    return; // while learning, controllers move nothing
  }
  int32_t mode = mKnobMode.load(std::memory_order_relaxed);
  if (mode < hwlink::kKnobJump || mode > hwlink::kKnobScaling)
    mode = hwlink::kKnobScaling;
  for (int i = 0; i < kNumSynthParams; ++i)
  {
    const auto k = static_cast<size_t>(i);
    if (mCcOfParam[k].load(std::memory_order_relaxed) != cc)
      continue;
    hwlink::CcTakeoverState& state = mTakeover[k];
    const uint32_t resets = mTakeoverResets[k].load(std::memory_order_acquire);
    if (resets != mTakeoverResetsSeen[k])
    {
      state = hwlink::CcTakeoverState{};
      mTakeoverResetsSeen[k] = resets;
    }
    iplug::IParam* p = GetParam(i);
    const hwlink::CcTakeoverResult r = hwlink::ApplyCcTakeover(state, mode, v, p->GetNormalized());
    if (!r.accepted)
      continue;
    p->SetNormalized(r.value);
    OnParamChange(i); // the engine, here on the audio thread
    // The host hears of it at the next tick, as its edit (so its project
    // keeps the value); the MKS-80 does not: no editor-side change, no echo.
    TellHostOfProcessorEdit(i);
    state.lastNorm = p->GetNormalized();
    CcValueQueue.Push(ParamChange{i, r.value}); // a full ring loses the page's update
  }
}

void Ondrel::AssignMidiCc(int paramIdx, int cc)
{
  if (paramIdx < 0 || paramIdx >= kNumSynthParams)
    return;
  const double normalized = (cc >= 0 && cc <= 127) ? (cc + 1) / 128.0 : 0.0;
  SuppressMks80Echo.store(1);
  SetParameterValue(kCcMapBase + paramIdx, normalized);
  SuppressMks80Echo.store(0);
}

void Ondrel::ClearMidiCcAssignments()
{
  for (int i = kCcMapBase; i < kNumParams; ++i)
  {
    SuppressMks80Echo.store(1);
    SetParameterValue(i, 0.0);
    SuppressMks80Echo.store(0);
  }
}

nlohmann::json Ondrel::BuildMidiMapState() const
{
  nlohmann::json assignments = nlohmann::json::object();
  for (int i = 0; i < kNumSynthParams; ++i)
  {
    const int cc = CcOfParam(i);
    if (cc >= 0 && cc <= 127)
      assignments[std::to_string(i)] = cc;
  }
  const int32_t target = mLearnTarget.load(std::memory_order_relaxed);
  return {{"active", mLearnActive.load(std::memory_order_relaxed)},
          {"selectedParamIdx", target < 0 ? nlohmann::json(nullptr) : nlohmann::json(target)},
          {"assignments", assignments}};
}

void Ondrel::SendMidiMapState()
{
  SendJsonToUI(*this, kMsgTagMidiLearnState, BuildMidiMapState());
}

void Ondrel::ProcessLearnEvents()
{
  MidiLearnEvent e;
  bool assigned = false;
  while (LearnQueue.Pop(e))
  {
    const uint32_t paramIdx = e.ParamIdx();
    const uint32_t cc = e.Controller();
    if (!MidiMapDocument::Learnable(paramIdx) || cc >= 128)
      continue;
    AssignMidiCc(static_cast<int>(paramIdx), static_cast<int>(cc));
    assigned = true;
  }
  if (assigned)
  {
    mLearnTarget.store(-1, std::memory_order_relaxed);
    SendMidiMapState();
  }
}

} // namespace odl
