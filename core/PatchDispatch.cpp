/*
 * Converts one parameter change into calls on a layer engine. Each dispatcher turns the normalized
 * x into three forms: the plain value v (through the range of parameter i), w (v rounded), and, in
 * the tone dispatcher, a panel position p of 0..100. The number k then picks the setter. Selector
 * settings are forced into the set their setter accepts, so an out-of-range stored value still
 * lands on a defined choice. Envelope settings go to every voice, and each time to both the
 * amplitude copy and the filter copy of that envelope, so the two stay equal. Several settings are
 * shaped by breakpoint tables read at p instead of by v.
 */
#include "core/PatchDispatch.h"

#include <algorithm>
#include <cmath>

#include "core/ParamRangeTable.h"
#include "core/ParamShapeTables.h"
#include "engine/Breakpoints.h"
#include "engine/LayerEngine.h"

namespace odl
{

using dsp::Breakpoint;
using dsp::InterpolateBreakpoints;

namespace
{
// Each table holds (input, output) pairs with rising inputs for InterpolateBreakpoints. The
// panel-position tables run 0..100, and each *At function below passes the table's last output as
// the third argument.
constexpr Breakpoint kVcfEnvAmount[] = {{0, 0},      {25, 21.02}, {30, 25.56}, {35, 28.58}, {40, 32.77}, {45, 37.36},
                                        {50, 40.43}, {55, 44.85}, {60, 50.05}, {65, 52.92}, {70, 57.62}, {75, 62},
                                        {80, 65.14}, {85, 69.51}, {90, 73.46}, {95, 78.51}, {100, 82.34}};
constexpr Breakpoint kEnv1VcfAttackFactor[] = {{0, 0.5},   {30, 0.5}, {35, 0.52}, {40, 0.56}, {45, 0.62}, {50, 0.68},
                                               {55, 0.74}, {60, 0.8}, {65, 0.85}, {70, 0.89}, {75, 0.93}, {80, 0.96},
                                               {85, 0.98}, {90, 1},   {95, 1},    {100, 1}};
constexpr Breakpoint kEnv2Sustain[] = {
    {0, 0},         {5, 0.001171},  {10, 0.001391}, {15, 0.003908}, {20, 0.012936}, {25, 0.035735}, {30, 0.080657},
    {35, 0.129161}, {40, 0.18366},  {45, 0.251542}, {50, 0.3125},   {55, 0.385647}, {60, 0.449707}, {65, 0.513671},
    {70, 0.589481}, {75, 0.654561}, {80, 0.719888}, {85, 0.795591}, {90, 0.860003}, {95, 0.925316}, {100, 1}};
constexpr Breakpoint kEnv2KeyFollow[] = {{0, 0},         {10, 0.072521}, {20, 0.225826}, {30, 0.301446},
                                         {40, 0.446591}, {50, 0.515702}, {60, 0.683884}, {70, 0.808058},
                                         {80, 0.869938}, {90, 0.980785}, {100, 1.021178}};
constexpr Breakpoint kLfo1RandomClock[] = {
    {0, 0.02},   {5, 0.035},  {10, 0.05},   {15, 0.06},   {20, 0.08},   {25, 0.12},   {30, 0.16},
    {35, 0.23},  {40, 0.36},  {45, 0.6},    {50, 0.745},  {55, 2.034},  {60, 2.665},  {65, 3.527},
    {70, 4.623}, {75, 5.749}, {80, 11.266}, {85, 17.044}, {90, 24.852}, {95, 31.795}, {100, 124.449}};
// Unlike the other tables, this one takes inputs 0..1, the parameter's plain value, not a panel
// position.
constexpr Breakpoint kDynamicsLevel[] = {{0, 0}, {0.26, 0.342}, {0.52, 0.58}, {0.78, 0.811}, {1, 1}};

// Panel position 0..100 from a normalized value: 0.37 gives 37, anything above 1 gives 100, and
// anything below 0 gives 0.
double Panel(double x)
{
  if (!(x >= 0.0)) // NaN lands here too
    x = 0.0;
  return 100.0 * std::min(x, 1.0);
}

// Nearest integer, halves away from zero; 0 for NaN.
int RoundW(double v)
{
  if (std::isnan(v))
    return 0;
  // The clamp keeps lround's result inside int range before the cast; 2.5 gives 3 and -2.5 gives
  // -3.
  return static_cast<int>(std::lround(std::clamp(v, -1e9, 1e9)));
}

// Env1 and Env2 attack both read this one table, with linear interpolation between its points;
// Env2 then scales the result.
double AttackTableAt(double p)
{
  return shapetables::kEnvAttack.ValueAt(p, ParamBreakpointTable::Interp::Linear);
}

double Env2DecayTableAt(double p)
{
  return shapetables::kEnv2Decay.ValueAt(p, ParamBreakpointTable::Interp::Linear);
}

double Env2ReleaseTableAt(double p)
{
  return shapetables::kEnv2Release.ValueAt(p, ParamBreakpointTable::Interp::Linear);
}

// Calls fn on each of the layer's kNumVoices voices in index order, so idle voices get a setting
// as well as sounding ones.
template <typename Fn> void ForEachVoice(dsp::LayerEngine& layer, Fn&& fn)
{
  for (int v = 0; v < dsp::LayerEngine::kNumVoices; ++v)
    fn(layer.GetVoice(v));
}

// 0 / 2 stay, anything else is 1 (bend and key-follow selectors).
int ZeroOneTwo(int w)
{
  return (w == 0 || w == 2) ? w : 1;
}

// 1 / 2 stay, anything else is 0 (modulation selectors).
int OffOneTwo(int w)
{
  return (w == 1 || w == 2) ? w : 0;
}
} // namespace

// Filter envelope amount from the panel position: p = 50 gives 40.43, and p = 27.5 falls between
// the points at 25 and 30.
double VcfEnvAmountAt(double p)
{
  return InterpolateBreakpoints(kVcfEnvAmount, p, 82.34);
}
// Multiplier for the attack of Env1's filter copy: 0.5 up to p = 30, rising to 1 at p = 90 and
// above.
double Env1VcfAttackFactorAt(double p)
{
  return InterpolateBreakpoints(kEnv1VcfAttackFactor, p, 1.0);
}
double Env2SustainAt(double p)
{
  // The clamp bounds the interpolated level to 0..1 whatever the interpolation returns.
  return std::clamp(InterpolateBreakpoints(kEnv2Sustain, p, 1.0), 0.0, 1.0);
}
double Env2KeyFollowAt(double p)
{
  // The top output, 1.021178, is above 1, so key follow exceeds unity near p = 100.
  return InterpolateBreakpoints(kEnv2KeyFollow, p, 1.021178);
}
double Lfo1RandomClockAt(double p)
{
  return InterpolateBreakpoints(kLfo1RandomClock, p, 124.449);
}
double DynamicsLevelAt(double v)
{
  // Inputs are clamped to the table's 0..1 span, while NaN is passed on unchanged instead of
  // clamped.
  const double in = std::isnan(v) ? v : std::clamp(v, 0.0, 1.0);
  return InterpolateBreakpoints(kDynamicsLevel, in, 1.0);
}

// Env1 times: x becomes a panel position, the table gives milliseconds, and the clamp bounds the
// result. Attack is held to 2..22000 ms, decay and release to 0.1..20000 ms. Decay and release
// read the same tables that Env2 reads and scales differently.
double EnvAttackTimeMs(double x)
{
  return std::clamp(AttackTableAt(Panel(x)), 2.0, 22000.0);
}
double EnvDecayTimeMs(double x)
{
  return std::clamp(Env2DecayTableAt(Panel(x)), 0.1, 20000.0);
}
double EnvReleaseTimeMs(double x)
{
  return std::clamp(Env2ReleaseTableAt(Panel(x)), 0.1, 20000.0);
}

// Performance settings of a layer; any k without a case is ignored.
void DispatchPatchParam(dsp::LayerEngine& layer, int i, int k, double x)
{
  const double v = ParamValueFromNormalized(i, x);
  const int w = RoundW(v);
  switch (k)
  {
  case 6:
    // Shifts w so that 2 means no shift: w = 0 gives -2 and w = 4 gives +2.
    layer.SetOctaveShift(w - 2);
    break;
  case 7:
    // Passes 0, 1, 2 and 4 unchanged; every other w, 3 included, becomes 3.
    layer.SetAssignMode((w == 0 || w == 1 || w == 2 || w == 4) ? w : 3);
    break;
  case 8:
    layer.SetUnisonDetune(v);
    break;
  case 9:
    layer.SetHoldMode(w);
    break;
  case 10:
    layer.SetPortamento(v);
    break;
  case 11:
    layer.SetBendRange(v);
    break;
  case 12:
    layer.SetVco1Bend(ZeroOneTwo(w));
    break;
  case 13:
    layer.SetVco2Bend(ZeroOneTwo(w));
    break;
  case 14:
    layer.SetAfterTouchSens(v);
    break;
  case 15:
    layer.SetLfo2Rate(v);
    break;
  case 16:
    layer.SetAfterTouchMode(w);
    break;
  case 185:
    // Any nonzero w turns sync on.
    layer.SetLfo2Sync(w != 0);
    break;
  case 186:
    layer.SetLfo2SyncDivision(w);
    break;
  default:
    break;
  }
}

// Tone settings. p is computed once for the table-driven cases; the other cases use v or w.
void DispatchToneParam(dsp::LayerEngine& layer, int i, int k, double x)
{
  const double v = ParamValueFromNormalized(i, x);
  const int w = RoundW(v);
  const double p = Panel(x);
  switch (k)
  {
  case 18:
    layer.SetVcoKeyFollow(v);
    break;
  case 19:
    layer.SetVcoKeyFollowSel(ZeroOneTwo(w));
    break;
  case 20:
    layer.SetVco1Mod(OffOneTwo(w));
    break;
  case 21:
    // As with the octave shift, w = 2 means 0 here, whereas SetVco2Range below gets w unshifted.
    layer.SetVco1Range(w - 2);
    break;
  case 22:
    // Waves 0..3 pass; anything else falls back to 1.
    layer.SetVco1Wave((w >= 0 && w <= 3) ? w : 1);
    break;
  case 23:
    layer.SetVco2Mod(OffOneTwo(w));
    break;
  case 24:
    layer.SetVco2Range(w);
    break;
  case 25:
    // 0..2 pass, setting 3 is sent as wave 4, and every other w becomes 1; for example, w = 7
    // gives 1.
    layer.SetVco2Wave((w >= 0 && w <= 2) ? w : (w == 3 ? 4 : 1));
    break;
  case 26:
    layer.SetVco2Fine(v);
    break;
  case 27:
    layer.SetVcoMix(v);
    break;
  case 28:
    layer.SetHpfCutoff(v);
    break;
  case 29:
    layer.SetVcfCutoff(v);
    break;
  case 30:
    layer.SetVcfResonance(v);
    break;
  case 31:
    layer.SetVcfEnvSelect(w);
    break;
  case 32:
    layer.SetVcfEnvPolarity(w != 0);
    break;
  case 33:
    // The amount comes from kVcfEnvAmount at p, so v is not used here.
    layer.SetVcfEnvAmount(VcfEnvAmountAt(p));
    break;
  case 34:
    layer.SetVcfLfoAmount(v);
    break;
  case 35:
    layer.SetVcfKeyFollow(v);
    break;
  case 36:
    layer.SetVcaLevel(v);
    break;
  case 37:
    layer.SetVcaLfoAmount(v);
    break;
  case 38:
  {
    const double ms = EnvAttackTimeMs(x);
    // The filter copy's attack is 1.4 × ms × factor. At p = 30 the factor 0.5 gives 0.7 × ms; from
    // p = 90 up it is 1.4 × ms.
    const double vcfMs = ms * 1.4 * Env1VcfAttackFactorAt(p);
    ForEachVoice(layer,
                 [&](dsp::Voice& voice)
                 {
                   voice.Env1().SetAttack(ms);
                   voice.Env1Vcf().SetAttack(vcfMs);
                 });
    break;
  }
  case 39:
  {
    const double ms = EnvDecayTimeMs(x);
    ForEachVoice(layer,
                 [&](dsp::Voice& voice)
                 {
                   voice.Env1().SetDecay(ms);
                   voice.Env1Vcf().SetDecay(ms);
                 });
    break;
  }
  // Env1 sustain takes the plain value v, while Env2 sustain below goes through the kEnv2Sustain
  // table.
  case 40:
    ForEachVoice(layer,
                 [&](dsp::Voice& voice)
                 {
                   voice.Env1().SetSustain(v);
                   voice.Env1Vcf().SetSustain(v);
                 });
    break;
  case 41:
  {
    const double ms = EnvReleaseTimeMs(x);
    ForEachVoice(layer,
                 [&](dsp::Voice& voice)
                 {
                   voice.Env1().SetRelease(ms);
                   voice.Env1Vcf().SetRelease(ms);
                 });
    break;
  }
  case 42:
    ForEachVoice(layer,
                 [&](dsp::Voice& voice)
                 {
                   voice.Env1().SetKeyFollow(v);
                   voice.Env1Vcf().SetKeyFollow(v);
                 });
    break;
  case 43:
    ForEachVoice(layer,
                 [&](dsp::Voice& voice)
                 {
                   // Setting 0 means dynamics on; any nonzero w switches it off. The same holds
                   // for Env2.
                   voice.Env1().SetDynamicsOn(w == 0);
                   voice.Env1Vcf().SetDynamicsOn(w == 0);
                 });
    break;
  case 44:
  {
    // Env2 times read the shared tables at p, clamp to 0.1..40000 ms (wider than Env1's limits),
    // then scale: attack by 1.244, decay by 0.64 and release by 0.87. A 1000 ms table value
    // therefore gives a 1244 ms attack.
    const double ms = std::clamp(AttackTableAt(p), 0.1, 40000.0) * 1.244;
    ForEachVoice(layer,
                 [&](dsp::Voice& voice)
                 {
                   voice.Env2().SetAttack(ms);
                   voice.Env2Vcf().SetAttack(ms);
                 });
    break;
  }
  case 45:
  {
    const double ms = std::clamp(Env2DecayTableAt(p), 0.1, 40000.0) * 0.64;
    ForEachVoice(layer,
                 [&](dsp::Voice& voice)
                 {
                   voice.Env2().SetDecay(ms);
                   voice.Env2Vcf().SetDecay(ms);
                 });
    break;
  }
  case 46:
  {
    const double level = Env2SustainAt(p);
    ForEachVoice(layer,
                 [&](dsp::Voice& voice)
                 {
                   voice.Env2().SetSustain(level);
                   voice.Env2Vcf().SetSustain(level);
                 });
    break;
  }
  case 47:
  {
    const double ms = std::clamp(Env2ReleaseTableAt(p), 0.1, 40000.0) * 0.87;
    ForEachVoice(layer,
                 [&](dsp::Voice& voice)
                 {
                   voice.Env2().SetRelease(ms);
                   voice.Env2Vcf().SetRelease(ms);
                 });
    break;
  }
  case 48:
  {
    const double amount = Env2KeyFollowAt(p);
    ForEachVoice(layer,
                 [&](dsp::Voice& voice)
                 {
                   voice.Env2().SetKeyFollow(amount);
                   voice.Env2Vcf().SetKeyFollow(amount);
                 });
    break;
  }
  case 49:
    ForEachVoice(layer,
                 [&](dsp::Voice& voice)
                 {
                   voice.Env2().SetDynamicsOn(w == 0);
                   voice.Env2Vcf().SetDynamicsOn(w == 0);
                 });
    break;
  case 50:
    // One setting drives two values: the LFO rate from v and the random clock from its table at p.
    layer.SetLfo1Rate(v);
    layer.SetLfo1RandomRate(Lfo1RandomClockAt(p));
    break;
  case 51:
    // Waves 0..4 pass; others become 0, not 1 as for the oscillators.
    layer.SetLfo1Wave((w >= 0 && w <= 4) ? w : 0);
    break;
  case 52:
    layer.SetLfo1Delay(v);
    break;
  case 53:
    layer.SetVcoModLfo(v);
    break;
  case 54:
    layer.SetVcoModEnv1(v);
    break;
  case 55:
    layer.SetPulseWidth(v);
    break;
  case 56:
    layer.SetPwmAmount(v);
    break;
  case 57:
    layer.SetPwmSource(w);
    break;
  case 58:
    layer.SetPwmPolarity(w != 0);
    break;
  case 59:
    layer.SetCrossMod(v);
    break;
  case 60:
    layer.SetCrossModEnv1(v);
    break;
  case 61:
    layer.SetCrossModPolarity(w != 0);
    break;
  case 62:
    layer.SetVcoSync(w);
    break;
  case 63:
  {
    // Uses x itself, clamped to 0..1 with NaN read as 0, rather than v, and reaches all four
    // envelopes of each voice.
    const double amount = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);
    ForEachVoice(layer,
                 [&](dsp::Voice& voice)
                 {
                   voice.Env1().SetDynamicsTime(amount);
                   voice.Env1Vcf().SetDynamicsTime(amount);
                   voice.Env2().SetDynamicsTime(amount);
                   voice.Env2Vcf().SetDynamicsTime(amount);
                 });
    break;
  }
  case 64:
  {
    // The level comes from kDynamicsLevel at the plain value; for example, v = 0.52 gives 0.58.
    // Like the dynamics time, it goes to all four envelopes.
    const double level = DynamicsLevelAt(v);
    ForEachVoice(layer,
                 [&](dsp::Voice& voice)
                 {
                   voice.Env1().SetDynamicsLevel(level);
                   voice.Env1Vcf().SetDynamicsLevel(level);
                   voice.Env2().SetDynamicsLevel(level);
                   voice.Env2Vcf().SetDynamicsLevel(level);
                 });
    break;
  }
  case 65:
    ForEachVoice(layer,
                 [&](dsp::Voice& voice)
                 {
                   // w = 0 turns envelope reset on for all four envelopes; any other value turns
                   // it off.
                   voice.Env1().SetEnvReset(w == 0);
                   voice.Env1Vcf().SetEnvReset(w == 0);
                   voice.Env2().SetEnvReset(w == 0);
                   voice.Env2Vcf().SetEnvReset(w == 0);
                 });
    break;
  case 181:
    // Any nonzero w turns LFO-1 sync on.
    layer.SetLfo1Sync(w != 0);
    break;
  case 182:
    layer.SetLfo1SyncDivision(w);
    break;
  default:
    break; // 17 (reserved) and anything else
  }
}

} // namespace odl
