/*
 * Runs the effect edition's audio block: each frame of the host input goes through OutputStage
 * into the two outputs, while queued MIDI note messages leave NoteQueue as their sample offset
 * comes due and are routed to the upper and lower layers. ProcessBlock calls BeginBlock first and
 * routes the due notes at each frame before that frame is processed. It then flushes the queue by
 * the block length and raises the shared peak values mPeakL and mPeakR. The editor methods keep
 * the effect's one logical size and ask the host only for the size FxEditorSize accepts at the
 * current scale.
 */
#include "fxedition/OndrelFx.h"

#include <algorithm>
#include <cmath>

#include "core/Logger.h"
#include "core/ScopedDenormalMode.h"
#include "editor/EditorWindowSize.h"
#include "fxedition/FxEditorSize.h"

namespace odl
{

OndrelFx::OndrelFx(const iplug::InstanceInfo& info)
    : Ondrel(info, Edition::Effect)
{
}

void OndrelFx::RouteNoteToLayers(const iplug::IMidiMsg& msg)
{
  const uint8_t status = msg.mStatus;
  // Only channel voice status bytes (0x80..0xEF) pass; running status, data bytes and system
  // messages are dropped here.
  if (status < 0x80 || status > 0xEF)
    return;
  const int kind = status >> 4;
  const int note = msg.mData1;
  // A note-on with velocity 0 falls through to the note-off branch, as MIDI treats it as a
  // release.
  if (kind == 0x9 && msg.mData2 > 0)
  {
    bool started = false;
    NoteOnByKeyMode(mKeyMode.load(std::memory_order_relaxed), mSplitPoint.load(std::memory_order_relaxed), note,
                    msg.mData2 / 127.0, status & 0x0F, started);
  }
  else if (kind == 0x8 || kind == 0x9)
  {
    // The note is released on both layers whatever the key mode, so it is freed whichever layer
    // started it.
    mUpperLayer.NoteOff(note);
    mLowerLayer.NoteOff(note);
  }
}

void OndrelFx::RouteDueNotes(int sampleIdx)
{
  // The loop stops at the first message not yet due, so later messages wait for a later frame.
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
    // With no usable outputs, every note with an offset up to nFrames - 1 is still routed so the
    // layers' voice state keeps step; max keeps a zero block from passing -1.
    RouteDueNotes(std::max(nFrames - 1, 0));
    NoteQueue.Flush(std::max(nFrames, 0));
    return;
  }

  // A missing input channel is never read: one channel feeds both sides,
  // none feeds silence.
  const iplug::sample* inL = (inputs && inputs[0]) ? inputs[0] : nullptr;
  // With only one connected input channel, the right side reads the left one.
  const iplug::sample* inR = (inputs && NInChannels() > 1 && inputs[1]) ? inputs[1] : inL;

  float peakL = 0.f, peakR = 0.f;
  for (int i = 0; i < nFrames; ++i)
  {
    RouteDueNotes(i);
    // Both inputs are read before the outputs are written: the host may
    // process in place.
    double left = inL ? inL[i] : 0.0;
    double right = inR ? inR[i] : 0.0;
    OutputStage(left, right);
    outputs[0][i] = left;
    outputs[1][i] = right;
    peakL = std::max(peakL, std::fabs(static_cast<float>(left)));
    peakR = std::max(peakR, std::fabs(static_cast<float>(right)));
  }

  NoteQueue.Flush(nFrames);
  RaisePeak(mPeakL, peakL);
  RaisePeak(mPeakR, peakR);
}

bool OndrelFx::ConstrainEditorSize(int& width, int& height) const
{
  // The platform's sense: true when the size was changed.
  return !FxEditorSize::Constrain(GetEditorScale(), width, height);
}

void OndrelFx::ResizeEditorFromPage(int width, int height)
{
  (void)width;
  (void)height;
  mWindowSize->SetLogical(kFxEditorWidth, kFxEditorHeight);
  const FxEditorSize::Size target = FxEditorSize::Accepted(GetEditorScale());
  ODL_LOG("OnMessage[ResizeEditor]: logical=%dx%d, toHost=%dx%d, current=%dx%d", kFxEditorWidth, kFxEditorHeight,
          target.width, target.height, GetEditorWidth(), GetEditorHeight());
  // When the host already has the accepted size, no resize request is sent.
  if (target.width == GetEditorWidth() && target.height == GetEditorHeight())
    return;
  EditorResize(target.width, target.height);
  ODL_LOG("OnMessage[ResizeEditor]: after EditorResize, current=%dx%d", GetEditorWidth(), GetEditorHeight());
}

void OndrelFx::CloseEditorWindow()
{
  // Nothing is measured or saved (the effect rules keep no size).
  Ondrel::CloseEditorWindow();
}

OndrelBase* MakeOndrelFx(const iplug::InstanceInfo& info)
{
  return new OndrelFx(info);
}

} // namespace odl
