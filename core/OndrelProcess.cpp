// Ondrel: the audio block and the output stage. Audio thread only.

#include <algorithm>

#include "core/OndrelProcess.h"
#include "core/ScopedDenormalMode.h"

namespace odl
{

void Ondrel::RaisePeak(std::atomic<float>& stored, float blockPeak)
{
  float cur = stored.load(std::memory_order_relaxed);
  while (blockPeak > cur && !stored.compare_exchange_weak(cur, blockPeak, std::memory_order_relaxed))
  {
  }
}

void Ondrel::BalanceGains(double balance, double& upper, double& lower)
{
  const double m = std::max(balance, 1.0 - balance);
  if (m > 1e-9)
  {
    upper = balance / m;
    lower = (1.0 - balance) / m;
  }
  else
  {
    upper = lower = 1.0;
  }
}

void Ondrel::StartOutputFade(double seconds)
{
  const double rate = mHostSampleRate.load();
  if (!(seconds > 0.0) || !(rate > 0.0))
    return;
  mOutputFade.Start(static_cast<int32_t>(std::min(seconds * rate, 1e9)));
}

void Ondrel::OutputStage(double& left, double& right)
{
  const double g = mMidiVolumeSmoother.Step();
  left *= g;
  right *= g;
  mFxChain->Process(left, right);
  const double f = mOutputFade.NextGain();
  const double h = mOutputGainSmoother.Step();
  left *= h * f;
  right *= h * f;
  double* io[2] = {&left, &right};
  for (int c = 0; c < 2; ++c)
  {
    const double x = *io[c];
    const double y = x - mDcX1[c] + mDcCoeff * mDcY1[c];
    mDcX1[c] = x;
    mDcY1[c] = y;
    *io[c] = y;
  }
}

bool Ondrel::OversamplingChangeWaits()
{
  if (!mOversamplingFadeStarted)
  {
    mOversamplingFadeStarted = true;
    StartOutputFade(kEngineChangeFadeSeconds);
  }
  return mOutputFade.Remaining() > 0;
}

void Ondrel::ApplyWantedOversampling()
{
  mOversamplingFadeStarted = false;
  mOversampling = mWantedOversampling.load(std::memory_order_relaxed);
  ApplyEngineSampleRate();
}

bool Ondrel::BeginBlock(iplug::sample** outputs, int nFrames)
{
  const bool haveOutputs = outputs && outputs[0] && outputs[1] && nFrames > 0;
  if (!mPrepared)
  {
    NoteQueue.Clear(); // nothing plays until a valid rate arrives; never let notes pile up
    if (haveOutputs)
    {
      std::fill(outputs[0], outputs[0] + nFrames, 0.0);
      std::fill(outputs[1], outputs[1] + nFrames, 0.0);
    }
    return false;
  }

  ApplyPendingChanges();

  // The effect edition's layers never render, but they follow the factor too
  // (at once: nothing of theirs is heard, nor of a block without output).
  if (mWantedOversampling.load(std::memory_order_relaxed) != mOversampling &&
      (mEdition == Edition::Effect || !haveOutputs || !OversamplingChangeWaits()))
    ApplyWantedOversampling();

  const double tempo = GetTempo();
  mFxChain->SetTempo(tempo);
  mUpperLayer.SetTempo(tempo);
  mLowerLayer.SetTempo(tempo);
  return true;
}

void Ondrel::ProcessBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames)
{
  (void)inputs;
  ScopedDenormalMode denormals;
  DeliverHostSysExOut();
  const bool haveOutputs = outputs && outputs[0] && outputs[1] && nFrames > 0;
  if (!BeginBlock(outputs, nFrames))
    return;

  UpdateArpeggiator(nFrames);
  if (!haveOutputs)
    return;

  int keyMode = mKeyMode.load(std::memory_order_relaxed);
  int splitPoint = mSplitPoint.load(std::memory_order_relaxed);
  int stereoMode = mStereoMode.load(std::memory_order_relaxed);
  double upperGain = 1.0, lowerGain = 1.0;
  BalanceGains(mBalanceSmoother.value, upperGain, lowerGain);
  bool needsNoise = mUpperLayer.NeedsNoise() || mLowerLayer.NeedsNoise();
  int os = mOversampling;
  // A changed factor BeginBlock left waiting for the fade's silence.
  bool oversamplingWaits = mWantedOversampling.load(std::memory_order_relaxed) != os;

  // One frame of both layers, at the oversampled rate and decimated.
  const auto renderFrame = [&](int i, double& left, double& right)
  {
    // A document load held back until the output fade is silent lands here,
    // at the first silent sample.
    if (mLoadHold.load(std::memory_order_relaxed) == 2 && mOutputFade.Silent())
    {
      ApplyPendingChanges();
      keyMode = mKeyMode.load(std::memory_order_relaxed);
      splitPoint = mSplitPoint.load(std::memory_order_relaxed);
      stereoMode = mStereoMode.load(std::memory_order_relaxed);
      needsNoise = mUpperLayer.NeedsNoise() || mLowerLayer.NeedsNoise();
    }
    // So does a change of the oversampling factor, which silences the voices.
    if (oversamplingWaits && mOutputFade.Silent())
    {
      ApplyWantedOversampling();
      os = mOversampling;
      oversamplingWaits = false;
      needsNoise = mUpperLayer.NeedsNoise() || mLowerLayer.NeedsNoise();
    }
    RouteNoteEvents(i);
    ApplyArpNoteEvents(i, keyMode, splitPoint);

    const double before = mBalanceSmoother.value;
    if (mBalanceSmoother.Step() != before)
      BalanceGains(mBalanceSmoother.value, upperGain, lowerGain);

    double subL[4], subR[4];
    for (int s = 0; s < os; ++s)
    {
      const double noise = needsNoise ? mNoiseOsc.Tick() : 0.0;
      const double u = mUpperLayer.RenderSample(noise);
      const double lo = mLowerLayer.RenderSample(noise);
      if (stereoMode == 1)
      {
        subL[s] = u;
        subR[s] = lo;
      }
      else
      {
        subL[s] = subR[s] = lo * lowerGain + u * upperGain;
      }
    }
    if (os == 2)
    {
      left = mDecimatorL.Process2x(subL);
      right = mDecimatorR.Process2x(subR);
    }
    else if (os == 4)
    {
      left = mDecimatorL.Process4x(subL);
      right = mDecimatorR.Process4x(subR);
    }
    else
    {
      left = subL[0];
      right = subR[0];
    }
  };
  RunOutputLoop(outputs, nFrames, renderFrame);
}

} // namespace odl
