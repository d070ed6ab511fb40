#include "fxedition/OndrelFx.h"

#include <algorithm>

#include "core/OndrelProcess.h"
#include "core/ScopedDenormalMode.h"

namespace odl
{

OndrelFx::OndrelFx(const iplug::InstanceInfo& info)
    : Ondrel(info, Edition::Effect)
{
}

void OndrelFx::RouteNoteToLayers(const iplug::IMidiMsg& msg)
{
  const uint8_t status = msg.mStatus;
  if (status < 0x80 || status > 0xEF)
    return;
  const int kind = status >> 4;
  const int note = msg.mData1;
  if (kind == 0x9 && msg.mData2 > 0)
  {
    bool started = false;
    NoteOnByKeyMode(mKeyMode.load(std::memory_order_relaxed), mSplitPoint.load(std::memory_order_relaxed), note,
                    msg.mData2 / 127.0, status & 0x0F, started);
  }
  else if (kind == 0x8 || kind == 0x9)
  {
    mUpperLayer.NoteOff(note);
    mLowerLayer.NoteOff(note);
  }
}

void OndrelFx::RouteDueNotes(int sampleIdx)
{
  while (!NoteQueue.Empty() && NoteQueue.Peek().mOffset <= sampleIdx)
  {
    const iplug::IMidiMsg msg = NoteQueue.Peek();
    NoteQueue.Remove();
    RouteNoteToLayers(msg);
  }
}

void OndrelFx::ProcessBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames)
{
  ScopedDenormalMode denormals;
  const bool haveOutputs = outputs && outputs[0] && outputs[1] && nFrames > 0;
  if (!BeginBlock(outputs, nFrames))
    return;

  if (!haveOutputs)
  {
    RouteDueNotes(std::max(nFrames - 1, 0));
    NoteQueue.Flush(std::max(nFrames, 0));
    return;
  }

  // A missing input channel is never read: one channel feeds both sides,
  // none feeds silence.
  const iplug::sample* inL = (inputs && inputs[0]) ? inputs[0] : nullptr;
  const iplug::sample* inR = (inputs && NInChannels() > 1 && inputs[1]) ? inputs[1] : inL;

  // Both inputs of a frame are read before its outputs are written: the
  // host may process in place.
  const auto inputFrame = [&](int i, double& left, double& right)
  {
    RouteDueNotes(i);
    left = inL ? inL[i] : 0.0;
    right = inR ? inR[i] : 0.0;
  };
  RunOutputLoop(outputs, nFrames, inputFrame);
}

} // namespace odl
