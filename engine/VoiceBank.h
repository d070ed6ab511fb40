#pragma once
// VoiceBank: renders the active voices of a layer several at a time in vector
// lanes, one voice per lane (four doubles with AVX2, two with SSE2), with the
// same results, bit for bit, as rendering each Voice on its own. The branchy
// control of a voice (envelopes, curve lookups, modulation) runs per voice;
// the stages after it run on structures of arrays, one element per active
// voice (VoiceLanes: pitch powers, the filter's control, mixer saturation,
// the filter from its input high-pass to the amplifier; OscillatorLanes: the
// sawtooth, pulse and square oscillators), so silent voices cost nothing and
// nothing allocates. Oscillators the lanes do not render (triangle, noise,
// sync) and filters whose cutoff or resonance changed are stepped per voice.
// The oscillators' phases, the filters' states, cutoff, resonance and jitter
// noise stay in the bank's arrays while the same voices play and go back to
// the voices when the set of active voices changes; the voices' values that
// stay constant while they play (base frequencies, waveforms, waveform and
// mixer gains, the input high-pass's pole) are copied into the lanes only
// when they change. A tag each held voice bears (Voice::LaneTag) tells the
// bank that none of them changed.

#include "engine/OscillatorLanes.h"
#include "engine/Voice.h"

#include <cstdint>

namespace odl::dsp
{

// Which code renders the voices. All give identical results.
enum class VoicePath : std::uint8_t
{
  Scalar, // Voice::Render, one voice after another
  Sse2,
  Avx2,
};

class VoiceBank
{
public:
  static constexpr int kMaxVoices = VoiceLaneArrays::kSize;

  // The path new layers start with: Avx2 when CpuHasAvx2, else Sse2 (Scalar
  // where neither exists), unless SetDefaultPath chose another.
  static VoicePath DefaultPath();
  // For benchmarks comparing the paths through a whole instrument: the path
  // of layers constructed from now on.
  static void SetDefaultPath(VoicePath path);
  // The path a request runs on this processor: Avx2 falls back to Sse2
  // without AVX2.
  static VoicePath Available(VoicePath path);

  // Renders one sample of the voices[0..count) (count clamped to kMaxVoices)
  // and returns their sum, added in index order. The lanes run voices that
  // share one rate, as a layer's do; otherwise (and for a lone voice) the
  // voices render one after another. The voices that ended during this sample
  // are listed by EndedCount/Ended.
  double Render(Voice* voices, int count, double noise, double lfo1, double lfo2, VoicePath path);

  int EndedCount() const { return mEndedCount; }
  int Ended(int i) const { return mEnded[i]; }

  // Hands the filters' states the bank holds back to their voices, before
  // the voices render on their own (another path) or are inspected. Render
  // does it itself whenever it renders voices one after another. A bank
  // serves one array of voices and knows them by index: the owner of both
  // (a layer) copies them together, and the copy goes on where the original
  // was.
  void ReturnStates(Voice* voices);

private:
  // Vectors of voices taken through all the stages together: enough for the
  // filter's interleaved ladders, few enough to stay in the cache.
  static constexpr int kGroupVectors = 4;
  // The widest lane type's width.
  static constexpr int kMaxWidth = 4;

  // The lane stages on the elements begin..end of the arrays (multiples of
  // the width).
  struct Avx2Kernels;
  static void PitchAvx2(VoiceLaneArrays& a, int begin, int end, double rateHz);
  static void MixAvx2(VoiceLaneArrays& a, int begin, int end);
  static void OscillatorsAvx2(const OscillatorLanes::Arrays& a, int begin, int end);
  static bool FilterControlAvx2(VoiceLaneArrays& a, int begin, int end, double limitHz, double jitterInput,
                                double jitterPole);
  static void FilterAvx2(VoiceLaneArrays& a, int begin, int end, int iterations, double lowPassCoef, double highPole);

  template <class Kernels> double RenderLanes(Voice* voices, int count, double noise, double lfo1, double lfo2);
  // Copies the filters' states and the constant values of the voices
  // mLane[0..n) into the lanes, and zeros into the padding lanes.
  void TakeStates(Voice* voices, int n);

  // The lanes, one element per active voice; the constant values and the
  // filters' states there belong to the voices in mHeld.
  VoiceLaneArrays mLanes;
  int mHeldCount = 0;                                  // lanes whose states belong to voices
  int mHeld[kMaxVoices] = {};                          // their indices
  std::uint32_t mHeldEpoch[kMaxVoices] = {};           // their FilterEpoch when taken
  std::uint32_t mHeldOscillatorEpoch[kMaxVoices] = {}; // their OscillatorEpoch when taken
  std::uint32_t mHeldPrepareEpoch[kMaxVoices] = {};    // their filters' PrepareEpoch when taken
  bool mOscillatorLanes[kMaxVoices] = {};              // the held voices whose oscillators the lanes render
  bool mAnyOscillatorLanes = false;
  std::uint64_t mTagBase = 0;    // the voice in lane j bears the tag mTagBase + j
  Voice* mLane[kMaxVoices] = {}; // the active voices of this sample
  int mEnded[kMaxVoices] = {};
  int mEndedCount = 0;
};

} // namespace odl::dsp
