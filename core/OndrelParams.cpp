// Ondrel: parameter changes, their hand-off to the audio thread, and the
// preparation of the engine for a sample rate.

#include <cmath>

#include "core/Logger.h"
#include "core/Ondrel.h"
#include "core/OperationReply.h"
#include "core/ParamIndex.h"
#include "core/PatchDispatch.h"
#include "engine/Smoother.h"
#include "platform/IPlugConstants.h"

namespace odl
{

namespace
{
// exp(dB * kDbToLinear) turns a decibel value into linear gain; 0 dB gives exp(0) = 1.0.
constexpr double kDbToLinear = 0.1151292546497;

// Types 1..12 select an effect; the reserved entries and anything else, Off.
dsp::EffectType SlotType(double value)
{
  // The cast truncates, so 3.9 selects type 3; NaN and any value outside 1..12 give 0, Off.
  const int type = std::isnan(value) ? 0 : static_cast<int>(value);
  return static_cast<dsp::EffectType>((type >= 1 && type <= 12) ? type : 0);
}
} // namespace

int Ondrel::OversamplingFactor(double value)
{
  // Rounds to nearest: 0 gives 1x, 1 gives 2x, 2 gives 4x; 1.4 rounds to 1 and gives 2x; NaN and
  // any other value give 1x.
  const int r = std::isnan(value) ? 0 : static_cast<int>(value + 0.5);
  return r == 1 ? 2 : (r == 2 ? 4 : 1);
}

int Ondrel::PolyphonyVoices(double value)
{
  // Same rounding: choices 1..4 give 12, 16, 20 and 24 voices; 0, NaN and anything else give 8.
  const int r = std::isnan(value) ? 0 : static_cast<int>(value + 0.5);
  switch (r)
  {
  case 1:
    return 12;
  case 2:
    return 16;
  case 3:
    return 20;
  case 4:
    return 24;
  default:
    return 8;
  }
}

double Ondrel::ParamValue(int paramIdx) const
{
  const iplug::IParam* p = GetParam(paramIdx);
  return p ? p->Value() : 0.0;
}

double Ondrel::ParamNormalized(int paramIdx) const
{
  const iplug::IParam* p = GetParam(paramIdx);
  return p ? p->GetNormalized() : 0.0;
}

void Ondrel::MarkParamDirty(int paramIdx)
{
  // One bit per parameter in 64-bit words: parameter 130 sets bit 2 of word 2. There is no bounds
  // check; callers pass an index already checked. The bit is published before the summary flag, so
  // a reader that sees the flag also sees the bit.
  mDirtyParams[static_cast<size_t>(paramIdx) / 64].fetch_or(uint64_t{1} << (paramIdx % 64), std::memory_order_release);
  mAnyParamDirty.store(true, std::memory_order_release);
}

void Ondrel::OnParamChange(int paramIdx, iplug::EParamSource source, int sampleOffset)
{
  (void)sampleOffset;
  if (paramIdx < 0 || paramIdx >= kNumParams)
    return;
  // Controller-map entries never reach the engine; they only refresh the cache.
  if (paramIdx >= kCcMapBase)
  {
    // The controller map's cache, on whichever thread made the change.
    UpdateCcCacheEntry(paramIdx - kCcMapBase);
    return;
  }
  // Host changes are applied at once; every other source only marks the parameter dirty for
  // ApplyPendingChanges.
  if (source == iplug::kHost)
    OnParamChange(paramIdx); // host automation: already on the audio thread
  else
    MarkParamDirty(paramIdx);
}

void Ondrel::ApplyPendingChanges()
{
  // While a load holds, the silence requests and dirty bits stay untouched for a later call.
  if (!ApplyHeldLoad())
    return; // a document load waits for the fade to go silent
  // Each request is consumed by exchange, so it acts exactly once per store; the two-layer request
  // also flushes pending note-offs.
  if (mSilenceLayersRequested.exchange(false, std::memory_order_acq_rel))
  {
    FlushPendingNoteOffs();
    mUpperLayer.AllNotesOff();
    mLowerLayer.AllNotesOff();
  }
  if (mSilenceUpperRequested.exchange(false, std::memory_order_acq_rel))
    mUpperLayer.AllNotesOff();
  if (mSilenceLowerRequested.exchange(false, std::memory_order_acq_rel))
    mLowerLayer.AllNotesOff();
  if (mResetEffectsRequested.exchange(false, std::memory_order_acq_rel))
    mFxChain->Reset();
  // The flag is cleared before the scan; a parameter marked during the scan raises it again for
  // the next call.
  if (!mAnyParamDirty.exchange(false, std::memory_order_acq_rel))
    return;
  for (size_t w = 0; w < mDirtyParams.size(); ++w)
  {
    // Checked before each word: a load begun mid-scan leaves the remaining words dirty and raises
    // the flag again, so a later call resumes there.
    if (mLoadHold.load(std::memory_order_acquire) != 0)
    {
      // A load began meanwhile: the rest waits with it.
      mAnyParamDirty.store(true, std::memory_order_release);
      return;
    }
    uint64_t bits = mDirtyParams[w].exchange(0, std::memory_order_acq_rel);
    while (bits)
    {
      // ctz gives the lowest set bit and bits &= bits - 1 clears it; bits 0b1010 in word 1 apply
      // parameters 65 and then 67.
      const int bit = __builtin_ctzll(bits);
      bits &= bits - 1;
      OnParamChange(static_cast<int>(w * 64) + bit);
    }
  }
}

bool Ondrel::ApplyHeldLoad()
{
  // 0 means no load, 1 a load still being written, 2 written and waiting for the output fade.
  const int32_t hold = mLoadHold.load(std::memory_order_acquire);
  if (hold == 0)
    return true;
  if (hold == 1)
    return false; // still being applied on the UI thread
  // Applying resumes once the fade is silent or has no samples left.
  if (!mOutputFade.Silent() && mOutputFade.Remaining() > 0)
    return false;
  int32_t expected = 2;
  // Only 2 becomes 0; if a new load stored 1 meanwhile the value stays, though this call still
  // returns true.
  mLoadHold.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
  return true;
}

void Ondrel::BeginDocumentLoad(double fadeSeconds, bool releaseUpper, bool releaseLower, bool resetEffects)
{
  // The hold is raised before the fade and silence requests, so ApplyPendingChanges stops applying
  // document values first.
  mLoadHold.store(1, std::memory_order_release);
  StartOutputFade(fadeSeconds);
  // Both layers use the combined request, which also flushes pending note-offs; a single layer
  // only has its notes turned off.
  if (releaseUpper && releaseLower)
    mSilenceLayersRequested.store(true, std::memory_order_release);
  else if (releaseUpper)
    mSilenceUpperRequested.store(true, std::memory_order_release);
  else if (releaseLower)
    mSilenceLowerRequested.store(true, std::memory_order_release);
  if (resetEffects)
    mResetEffectsRequested.store(true, std::memory_order_release);
}

void Ondrel::EndDocumentLoad()
{
  mLoadHold.store(2, std::memory_order_release);
}

void Ondrel::SetParamFromDocument(int paramIdx, double normalized)
{
  iplug::IParam* p = GetParam(paramIdx);
  // An unknown index or a non-finite value is dropped without touching anything.
  if (!p || !std::isfinite(normalized))
    return;
  p->SetNormalized(normalized);
  ForgetProcessorEdit(paramIdx);
  // The host is given the value read back from the parameter after SetNormalized, not the argument
  // itself.
  InformHostOfParamChange(paramIdx, p->GetNormalized());
  // kUI as source marks the parameter dirty rather than applying it here.
  OnParamChange(paramIdx, iplug::kUI, -1);
}

void Ondrel::SetFileDialogs(std::unique_ptr<FileDialogs> dialogs)
{
  // A null argument installs NoFileDialogs, so the dialogs member is never null after this call.
  mFileDialogs = dialogs ? std::move(dialogs) : std::make_unique<NoFileDialogs>();
}

void Ondrel::RememberPickedFolder(const std::filesystem::path& folder)
{
  std::error_code ec;
  // Canonical form lets different spellings of one folder compare equal; a folder that cannot be
  // canonicalized is not remembered, and a duplicate is skipped.
  std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
  if (ec)
    return;
  for (const auto& p : mPickedFolders)
    if (p == canonical)
      return;
  mPickedFolders.push_back(std::move(canonical));
}

bool Ondrel::WasFolderPicked(const std::filesystem::path& folder) const
{
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
  // A folder that cannot be canonicalized counts as never picked.
  if (ec)
    return false;
  for (const auto& p : mPickedFolders)
    if (p == canonical)
      return true;
  return false;
}

void Ondrel::SendJsonToPage(int msgTag, const nlohmann::json& value)
{
  SendJsonToUI(*this, msgTag, value);
}

void Ondrel::SendTextToPage(int msgTag, const std::string& text)
{
  // The text's bytes are sent as they are, with no terminator; the size is passed as an int.
  SendArbitraryMsgFromDelegate(msgTag, static_cast<int>(text.size()), text.data());
}

size_t Ondrel::MaxPageMessageLength() const
{
  return static_cast<size_t>(GetMaxJSStringLength());
}

void Ondrel::OnParamChange(int paramIdx)
{
  // Unlike the three-argument overload, this one applies the value to the engine directly.
  if (paramIdx < 0 || paramIdx >= kNumParams)
    return;
  if (paramIdx >= kCcMapBase)
  {
    UpdateCcCacheEntry(paramIdx - kCcMapBase);
    return;
  }
  const double value = ParamValue(paramIdx);
  if (paramIdx == kOversampling)
    mWantedOversampling.store(OversamplingFactor(value));
  else if (paramIdx == kPolyphony)
  {
    const int voices = PolyphonyVoices(value);
    mUpperLayer.SetPolyphony(voices);
    mLowerLayer.SetPolyphony(voices);
  }
  else if (paramIdx >= kFxSlotBase && paramIdx < kFxChainLock)
    ApplyEffectSlotParam(paramIdx);
  else if (paramIdx == kFxChainLock)
    return;
  else if (paramIdx >= kFxBypassBase && paramIdx < kFxBypassBase + 5)
    mFxChain->SetBypass(paramIdx - kFxBypassBase, static_cast<int>(value) != 0);
  else
    ApplySynthParam(paramIdx);
}

void Ondrel::OnParamReset(iplug::EParamSource source)
{
  OndrelBase::OnParamReset(source);
  mResendAllParams.store(1);
}

void Ondrel::ApplySynthParam(int i)
{
  const double value = ParamValue(i);
  switch (i)
  {
  case kMaster:
    mMasterGain.store(std::exp(value * kDbToLinear));
    // The output target is the product of master and patch volume, so both cases recompute it and
    // the smoother glides toward it.
    mOutputGainSmoother.target = mMasterGain.load() * mPatchVolumeGain.load();
    return;
  case kPatchVolume:
    mPatchVolumeGain.store(std::exp(value * kDbToLinear));
    mOutputGainSmoother.target = mMasterGain.load() * mPatchVolumeGain.load();
    return;
  // Indices 1..5 are shared settings, applied to both layers or stored for the audio path.
  case 1:
    mUpperLayer.SetTune(value);
    mLowerLayer.SetTune(value);
    return;
  case 2:
    mUpperLayer.SetDynamicsSens(value);
    mLowerLayer.SetDynamicsSens(value);
    return;
  case 3:
    mKeyMode.store(static_cast<int32_t>(value));
    return;
  case 4:
    mSplitPoint.store(static_cast<int32_t>(value));
    return;
  case 5:
    mBalance.store(value);
    mBalanceSmoother.target = value;
    return;
  case kStereo:
    mStereoMode.store(static_cast<int32_t>(value));
    return;
  default:
    break;
  }
  // Lower-layer indices are shifted onto the upper ones the dispatchers expect: tones 66..114 by
  // 49 onto 17..65 (70 becomes 21), patch 170..180 by 164 onto 6..16, 183/184 onto 181/182, and
  // 187/188 onto 185/186.
  if (i >= 6 && i <= 16)
    ApplyPatchParam(i, i, mUpperLayer);
  else if (i >= 170 && i <= 180)
    ApplyPatchParam(i, i - 164, mLowerLayer);
  else if (i >= 17 && i <= 65)
    ApplyToneParam(i, i, mUpperLayer);
  else if (i >= 66 && i <= 114)
    ApplyToneParam(i, i - 49, mLowerLayer);
  else if (i == 181 || i == 182)
    ApplyToneParam(i, i, mUpperLayer);
  else if (i == 183 || i == 184)
    ApplyToneParam(i, i - 2, mLowerLayer);
  else if (i == 185 || i == 186)
    ApplyPatchParam(i, i, mUpperLayer);
  else if (i == 187 || i == 188)
    ApplyPatchParam(i, i - 2, mLowerLayer);
}

void Ondrel::ApplyPatchParam(int paramIdx, int upperIdx, dsp::LayerEngine& layer)
{
  DispatchPatchParam(layer, paramIdx, upperIdx, ParamNormalized(paramIdx));
}

void Ondrel::ApplyToneParam(int paramIdx, int upperIdx, dsp::LayerEngine& layer)
{
  DispatchToneParam(layer, paramIdx, upperIdx, ParamNormalized(paramIdx));
}

std::array<double, 8> Ondrel::SlotValues(int slot) const
{
  std::array<double, 8> values{};
  // Each slot has nine parameters, its type first and then eight values; slot 2's values start at
  // kFxSlotBase + 19.
  const int base = kFxSlotBase + 9 * slot + 1;
  for (int k = 0; k < 8; ++k)
    values[static_cast<size_t>(k)] = ParamValue(base + k);
  return values;
}

void Ondrel::ApplyEffectSlotParam(int i)
{
  const int slot = (i - kFxSlotBase) / 9;
  // k 0 is the type; k 1..8 set the slot's values 0..7.
  const int k = (i - kFxSlotBase) % 9;
  const double value = ParamValue(i);
  if (k > 0)
  {
    mFxChain->SetParam(slot, static_cast<unsigned>(k - 1), value);
    return;
  }
  const dsp::EffectType type = SlotType(value);
  const double rate = mHostSampleRate.load();
  // A 10 ms output fade covers the type change: 480 samples at 48000; with no rate yet there is no
  // fade.
  if (rate > 0.0)
    mOutputFade.Start(static_cast<int32_t>(rate * 0.01));
  mFxChain->SetType(slot, type);
  // The new effect is reset and loaded with all eight current values, so it does not start from
  // its defaults.
  if (dsp::FxSlot* s = mFxChain->GetSlot(slot))
    s->ResetActive();
  mFxChain->SetSlotParams(slot, SlotValues(slot));
}

void Ondrel::ApplyEngineSampleRate()
{
  // The engine runs at the host rate times the current oversampling factor, e.g. 44100 × 2 =
  // 88200.
  const double rate = mOversampling * mHostSampleRate.load();
  mUpperLayer.Prepare(rate);
  mLowerLayer.Prepare(rate);
  mNoiseOsc.Prepare(rate);
  mNoiseOsc.SetWaveform(dsp::Oscillator::kNoise);
  mDecimatorL.ClearState();
  mDecimatorR.ClearState();
}

void Ondrel::OnReset()
{
  const double rate = GetSampleRate();
  ODL_LOG("OnReset: sampleRate=%.1f", rate);
  // Written with !, so NaN also fails the comparison and is refused; isfinite refuses infinity.
  if (!(rate >= iplug::kMinSampleRate) || !std::isfinite(rate))
  {
    // Below the lowest rate (zero and below included) the DC blocker would
    // grow without bound and the smoothers mean nothing: keep the engine as
    // it was and render silence until a valid rate arrives.
    mPrepared = false;
    ODL_LOG("OnReset: refused sampleRate=%.1f", rate);
    return;
  }
  mHostSampleRate.store(rate);
  mPeakL.store(0.f);
  mPeakR.store(0.f);
  NoteQueue.Clear();

  // Everything is applied from the current values below; nothing waits.
  for (auto& w : mDirtyParams)
    w.store(0);
  mAnyParamDirty.store(false);
  int32_t held = 2;
  mLoadHold.compare_exchange_strong(held, 0);

  const int factor = OversamplingFactor(ParamValue(kOversampling));
  mWantedOversampling.store(factor);
  // The factor takes effect at once here, without the fade used for a change while running.
  mOversampling = factor;
  mOversamplingFadeStarted = false;
  ApplyEngineSampleRate();

  const int voices = PolyphonyVoices(ParamValue(kPolyphony));
  mUpperLayer.SetPolyphony(voices);
  mLowerLayer.SetPolyphony(voices);

  mDcX1[0] = mDcX1[1] = mDcY1[0] = mDcY1[1] = 0.0;
  // The DC blocker's history is cleared and its coefficient follows the new rate.
  mDcCoeff = 1.0 - 113.09733552923255 / rate;

  // Rebuilding bumps every take-over counter, so each controller's take-over starts afresh on the
  // audio thread.
  RebuildMidiCcCache();

  mFxChain->Prepare(rate);
  mFxChain->Reset();
  for (int s = 0; s < 5; ++s)
  {
    mFxChain->SetType(s, SlotType(ParamValue(kFxSlotBase + 9 * s)));
    mFxChain->SetBypass(s, static_cast<int>(ParamValue(kFxBypassBase + s)) != 0);
    mFxChain->SetSlotParams(s, SlotValues(s));
  }

  for (int i = 0; i < kNumSynthParams; ++i)
    ApplySynthParam(i);

  // One 10 ms coefficient for all three smoothers; Snap puts each at its target, so nothing glides
  // right after a reset.
  const double a = dsp::Smoother::CoefficientFor(0.010, rate);
  mOutputGainSmoother.coefficient = a;
  mMidiVolumeSmoother.coefficient = a;
  mBalanceSmoother.coefficient = a;
  mOutputGainSmoother.Snap(mMasterGain.load() * mPatchVolumeGain.load());
  mBalanceSmoother.Snap(mBalance.load());
  mMidiVolumeSmoother.Snap(mMidiVolumeGain);
  mPrepared = true;

  ODL_LOG("OnReset: done (OS=%dx, poly=%d)", factor, voices);
}

} // namespace odl
