// Ondrel: the 20 ms idle tick on the UI thread and the editor side of
// parameter changes.

#include <cmath>
#include <cstring>

#include "core/MsgTag.h"
#include "core/Ondrel.h"
#include "core/ParamIndex.h"
#include "hwlink/Mks80Builders.h"
#include "hwlink/Mks80ParamTables.h"

namespace odl
{

namespace
{
// Peaks decay by this factor per tick.
constexpr float kMeterDecay = 0.93f;

// Multiplies the stored peak by the decay and returns the value it replaced;
// a higher peak that the audio thread stores meanwhile is decayed, not lost.
float DecayPeak(std::atomic<float>& peak)
{
  float cur = peak.load(std::memory_order_relaxed);
  while (!peak.compare_exchange_weak(cur, cur * kMeterDecay, std::memory_order_relaxed))
  {
  }
  return cur;
}

float PeakToDb(float value)
{
  if (!(value > 0.f))
    return -60.f;
  const float db = 20.f * std::log10(value);
  return db < -60.f ? -60.f : db;
}
} // namespace

void Ondrel::OnParamChangeUI(int paramIdx, iplug::EParamSource source)
{
  if (paramIdx < 0 || paramIdx >= kNumParams)
    return;
  // ParamRealValueRecord: int32 index, float64 plain value, packed, little-endian.
  uint8_t record[12];
  const int32_t idx = paramIdx;
  const double value = ParamValue(paramIdx);
  std::memcpy(record, &idx, 4);
  std::memcpy(record + 4, &value, 8);
  SendArbitraryMsgFromDelegate(kMsgTagParamRealValue, sizeof(record), record);
  if (source == iplug::kHost)
  {
    // The host's edit controller may call on any thread: the link thread
    // sends it at its next tick.
    mHostEditsForMks80.Mark(paramIdx);
    return;
  }
  uint8_t ipr[hwlink::kIprBuiltBytes];
  if (!BuildIprOf(paramIdx, ipr))
    return;
  if (SuppressMks80Echo.load() != 0)
  {
    // The program itself applies this value (received from the device,
    // loaded, resent): never echoed; the device is taken to hold it, so an
    // edit still waiting for the line is void.
    std::memcpy(mMks80Holds[static_cast<size_t>(paramIdx)].data(), ipr, sizeof(ipr));
    mPendingIprs.Remove(paramIdx);
    return;
  }
  mPendingIprs.Add(paramIdx, hwlink::Mks80PendingIprs::Mark::kAlways);
  SendPendingIprs();
}

bool Ondrel::BuildIprOf(int paramIdx, uint8_t* ipr)
{
  return hwlink::BuildIpr(
             paramIdx, 0, [](int32_t i, void* self) { return static_cast<Ondrel*>(self)->ParamNormalized(i); }, this,
             ipr, hwlink::kIprBuiltBytes) == hwlink::kIprBuiltBytes;
}

// How long the device waits for the last value of every edited parameter.
// An IPR is built when the line takes it, never before, so once the edits
// stop each marked parameter needs one message (10 bytes), whatever the
// number of edits before. The marks are offered in turn and the line is kept
// busy from tick to tick, so after the last edit every parameter's last value
// has crossed the line within
//   20 ms    until the next tick takes the host's marks (an edit in the
//            program is tried at once),
// + 23.2 ms  what the line may hold ahead: one tick and one IPR,
// + 403.2 ms one IPR for each of the 126 parameters with a device
//            counterpart: 1260 bytes at 3125 bytes a second,
// = 446.4 ms, under 0.45 s. On the host's route add the wait for the host's
// next block and, after the host paused its blocks, the up to 16 IPR messages
// that waited in its ring (51.2 ms). The line time of whatever else was sent
// meanwhile (a whole sound, dump frames, replies: they go whole and in order,
// ahead of later IPRs) comes on top.
void Ondrel::SendPendingIprs()
{
  using Mark = hwlink::Mks80PendingIprs::Mark;
  mHostEditsForMks80.TakeAll([this](int paramIdx) { mPendingIprs.Add(paramIdx, Mark::kIfChanged); });
  mPendingIprs.OfferInTurn(
      [this](int paramIdx, Mark mark)
      {
        uint8_t ipr[hwlink::kIprBuiltBytes];
        auto& held = mMks80Holds[static_cast<size_t>(paramIdx)];
        // A host handing back the value the device holds (a restore, a
        // reopened project, automation the device was sent) is no edit.
        if (!BuildIprOf(paramIdx, ipr) || (mark == Mark::kIfChanged && std::memcmp(held.data(), ipr, sizeof(ipr)) == 0))
          return true;
        if (!SendIprIfLineFree(ipr))
          return false; // waits, marked, for a later call
        std::memcpy(held.data(), ipr, sizeof(ipr));
        return true;
      });
}

void Ondrel::RememberDeviceHoldsCurrentValues(bool soundOnly)
{
  for (int i = 0; i < kNumParams; ++i)
  {
    uint8_t ipr[hwlink::kIprBuiltBytes];
    // Byte 5 is the level: the extra values (tune, master, ...) are no part
    // of the sound's APR messages.
    if (BuildIprOf(i, ipr) && !(soundOnly && ipr[5] == hwlink::kMks80LevelExtra))
    {
      std::memcpy(mMks80Holds[static_cast<size_t>(i)].data(), ipr, sizeof(ipr));
      mPendingIprs.Remove(i);
    }
  }
}

void Ondrel::MarkSoundForIprs()
{
  for (int i = 0; i < kNumParams; ++i)
  {
    uint8_t ipr[hwlink::kIprBuiltBytes];
    if (BuildIprOf(i, ipr) && ipr[5] != hwlink::kMks80LevelExtra)
      mPendingIprs.Add(i, hwlink::Mks80PendingIprs::Mark::kAlways);
  }
}

void Ondrel::SendParamToPage(int paramIdx)
{
  SendParameterValueFromDelegate(paramIdx, ParamNormalized(paramIdx), true);
}

void Ondrel::OnIdle()
{
  // 1. Every value to the page after a reset or a restored state; nothing
  // goes to the device, which is from now on taken to hold these values (a
  // host that hands them back as edits sends nothing).
  if (mResendAllParams.exchange(0))
  {
    SuppressMks80Echo.store(1);
    for (int i = 0; i < kNumParams; ++i)
      SendParamToPage(i);
    SuppressMks80Echo.store(0);
    RememberDeviceHoldsCurrentValues(false);
  }

  // The parameters' IPR messages that wait for the line, with the host's
  // edits since the last tick.
  SendPendingIprs();

  // 2. The direct MIDI ports named by a restored state.
  MidiPortRestore();

  // 3. System Exclusive received from the MKS-80: the direct input first,
  // then what the host's MIDI input brought.
  DrainDirectMidiIn();
  HostSysExFallback();

  // 4. Values for the program from the audio thread (controller 31) and from
  // the hardware link.
  {
    SuppressMks80Echo.store(1);
    ParamChange pc;
    for (auto* queue : {&AudioParamChangeQueue, &ParamChangeQueue})
    {
      while (queue->Pop(pc))
      {
        if (pc.paramIdx < 0 || pc.paramIdx >= kNumParams)
          continue;
        SetParameterValue(pc.paramIdx, pc.value);
        SendParamToPage(pc.paramIdx);
      }
    }
    SuppressMks80Echo.store(0);
  }

  // 5. Values that mapped controllers set on the audio thread: the last one
  // of each parameter to the page, in index order.
  {
    std::array<double, kNumSynthParams> last{};
    std::array<bool, kNumSynthParams> seen{};
    ParamChange pc;
    bool any = false;
    while (CcValueQueue.Pop(pc))
    {
      if (pc.paramIdx < 0 || pc.paramIdx >= kNumSynthParams)
        continue;
      last[static_cast<size_t>(pc.paramIdx)] = pc.value;
      seen[static_cast<size_t>(pc.paramIdx)] = true;
      any = true;
    }
    if (any)
    {
      SuppressMks80Echo.store(1);
      for (int i = 0; i < kNumSynthParams; ++i)
        if (seen[static_cast<size_t>(i)])
          SendParameterValueFromDelegate(i, last[static_cast<size_t>(i)], true);
      SuppressMks80Echo.store(0);
    }
  }

  // 6. Controllers learned on the audio thread.
  ProcessLearnEvents();

  // 7. Handshake replies queued in step 3 of this tick.
  SendMks80Replies();

  // 8. Bulk-handshake records of this tick.
  RunBulkTransfers();

  // 9. Meters.
  SendControlValueFromDelegate(kCtrlTagOutMeterL, PeakToDb(DecayPeak(mPeakL)));
  SendControlValueFromDelegate(kCtrlTagOutMeterR, PeakToDb(DecayPeak(mPeakR)));
  SendControlValueFromDelegate(kCtrlTagPitchBend, (mPitchBend.load(std::memory_order_relaxed) + 1.0) * 0.5);
  SendControlValueFromDelegate(kCtrlTagModWheel, mModWheel.load(std::memory_order_relaxed));
  SendControlValueFromDelegate(kCtrlTagPerfVolume, mMidiVolume.load(std::memory_order_relaxed));
  SendControlValueFromDelegate(kCtrlTagHostTempo, GetTempo() / 1000.0);

  // 10. The editor size: the poll after a page request, then a due save.
  IdleEditorWindow();

  // 11. A library listing scanned since the page got its last one.
  IdlePresetLibrary();
}

} // namespace odl
