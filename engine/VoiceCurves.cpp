/*
 * Measured voice curves, each held as a breakpoint table. Forward curves go through
 * InterpolateBreakpoints. The inverse curves (fine tune and ENV-1 level back to a panel position)
 * bisect a rising value column, and the hinted form first retries the last segment. The cutoff
 * scale is interpolated in log2(Hz) from logs and slopes computed once at static initialization.
 * Panel to Hz finds its segment by arithmetic, Hz to panel by a linear scan.
 */
#include "engine/VoiceCurves.h"

#include "engine/Breakpoints.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace odl::dsp
{
namespace
{

// The same search on the output column (the table must rise monotonically),
// by bisection: the first point whose value is at or above y.
template <std::size_t N> double InverseLookup(const std::array<Breakpoint, N>& t, double y, double beyond)
{
  // The negated compare catches NaN as well as y at or below the first value; NaN maps to beyond.
  if (!(y > t[0].value))
    return std::isnan(y) ? beyond : t[0].input;
  if (y > t[N - 1].value)
    return beyond;
  std::size_t lo = 0;     // t[lo].value < y
  std::size_t hi = N - 1; // t[hi].value >= y
  // Each step keeps the two invariants, so the loop ends with lo + 1 == hi and hi the first point
  // at or above y.
  while (hi - lo > 1)
  {
    const std::size_t mid = (lo + hi) / 2;
    if (t[mid].value >= y)
      hi = mid;
    else
      lo = mid;
  }
  const Breakpoint& a = t[hi - 1];
  const Breakpoint& b = t[hi];
  const double span = b.value - a.value;
  if (!(span > 0.0))
    return b.input;
  // With cents y = 3 on kFineTable, the segment is (50, 0)..(55, 5.611897), and the result is 50 +
  // 5 × 3 / 5.611897 ≈ 52.67.
  return a.input + (b.input - a.input) * (y - a.value) / span;
}

// InverseLookup for values that move slowly from call to call: the segment of
// the previous call is tried first (hint holds the index of its upper point).
template <std::size_t N>
double InverseLookupFrom(const std::array<Breakpoint, N>& t, double y, double beyond, std::size_t& hint)
{
  // The hint is reused only when it indexes a real segment that contains y. A stale or
  // out-of-range hint, or a NaN y, falls through to a search, so any hint value is valid.
  if (hint < 1 || hint >= N || !(t[hint - 1].value < y && y <= t[hint].value))
  {
    // Out-of-range and NaN values go to the plain lookup and leave the hint unchanged.
    if (!(y > t[0].value) || y > t[N - 1].value)
      return InverseLookup(t, y, beyond);
    std::size_t lo = 0;
    std::size_t hi = N - 1;
    while (hi - lo > 1)
    {
      const std::size_t mid = (lo + hi) / 2;
      if (t[mid].value >= y)
        hi = mid;
      else
        lo = mid;
    }
    // The upper point of the found segment is remembered for the next call.
    hint = hi;
  }
  const Breakpoint& a = t[hint - 1];
  const Breakpoint& b = t[hint];
  const double span = b.value - a.value;
  if (!(span > 0.0))
    return b.input;
  return a.input + (b.input - a.input) * (y - a.value) / span;
}

constexpr std::array<Breakpoint, 21> kHiTable{
    {{0, 23.9},   {5, 25.9},   {10, 28.9},  {15, 30.89}, {20, 33.9},  {25, 35.9},  {30, 38.89},
     {35, 40.89}, {40, 43.89}, {45, 45.88}, {50, 48.89}, {55, 50.88}, {60, 53.88}, {65, 55.88},
     {70, 58.89}, {75, 60.89}, {80, 63.91}, {85, 65.92}, {90, 68.94}, {95, 70.95}, {100, 71.96}}};

// Its values rise, as InverseLookup needs, and they are symmetric about the point (50, 0).
constexpr std::array<Breakpoint, 21> kFineTable{
    {{0, -49.862823}, {5, -41.65164},  {10, -33.40094}, {15, -27.878933}, {20, -22.338869}, {25, -19.562175},
     {30, -13.99539}, {35, -11.20527}, {40, -8.411038}, {45, -5.611897},  {50, 0},          {55, 5.611897},
     {60, 8.411038},  {65, 11.20527},  {70, 16.78102},  {75, 19.562175},  {80, 22.338869},  {85, 27.878933},
     {90, 33.40094},  {95, 41.65164},  {100, 49.862823}}};

constexpr std::array<Breakpoint, 21> kMixTable{
    {{0, 0},         {5, 0},         {10, 0.114414}, {15, 0.202283}, {20, 0.247065}, {25, 0.296895}, {30, 0.363533},
     {35, 0.39845},  {40, 0.446443}, {45, 0.507926}, {50, 0.553077}, {55, 0.612642}, {60, 0.658534}, {65, 0.709},
     {70, 0.740727}, {75, 0.775134}, {80, 0.814711}, {85, 0.875086}, {90, 0.925168}, {95, 0.98},     {100, 1}}};

// Its values rise, as InverseLookupFrom needs for Env1Modulation.
constexpr std::array<Breakpoint, 21> kEnv1Table{
    {{0, 0},         {5, 0.00236},   {10, 0.003851}, {15, 0.01448},  {20, 0.036966}, {25, 0.072806}, {30, 0.126002},
     {35, 0.176539}, {40, 0.231638}, {45, 0.298115}, {50, 0.356732}, {55, 0.426194}, {60, 0.486129}, {65, 0.546498},
     {70, 0.617368}, {75, 0.678085}, {80, 0.738496}, {85, 0.809543}, {90, 0.870302}, {95, 0.931318}, {100, 1}}};

constexpr std::array<Breakpoint, 21> kCrossModTable{
    {{0, 0},     {5, 0},     {10, 0.08}, {15, 0.18}, {20, 0.4},  {25, 0.68}, {30, 0.95},
     {35, 1.15}, {40, 1.35}, {45, 1.58}, {50, 1.82}, {55, 2.05}, {60, 2.25}, {65, 2.45},
     {70, 2.7},  {75, 2.9},  {80, 3.1},  {85, 3.3},  {90, 3.52}, {95, 3.75}, {100, 3.95}}};

constexpr std::array<Breakpoint, 6> kAfterTouchTable{
    {{0, 0}, {20, 0.99}, {40, 2.22}, {60, 3.47}, {80, 4.62}, {100, 5.17}}};

// Cutoff panel scale: panel positions 0, 15, 20, 25, ..., 100 against
// frequency, interpolated in log2(Hz). Past 15 the points are 5 apart, so the
// segment of a position is found by arithmetic instead of a search.
constexpr std::array<double, 19> kCutoffHz{5,       20,       55.6,     72.59,   112.22,  164.6,  239.85,
                                           370.23,  548.75,   869.63,   1320.47, 2013.03, 3351.5, 5056.53,
                                           8046.93, 12324.85, 17010.45, 23661.1, 30000};

double CutoffPanelAt(std::size_t i)
{
  // Point 0 is at panel 0, then point i is at 10 + 5i: point 1 at 15, through point 18 at 100.
  return i == 0 ? 0.0 : 10.0 + 5.0 * static_cast<double>(i);
}

struct CutoffLog2Table
{
  std::array<double, 19> log2Hz{};
  // slope[i]: log2(Hz) per panel unit on the segment that ends at point i.
  std::array<double, 19> slope{};
  CutoffLog2Table()
  {
    for (std::size_t i = 0; i < kCutoffHz.size(); ++i)
      log2Hz[i] = std::log2(kCutoffHz[i]);
    // slope[0] belongs to no segment and stays 0.
    for (std::size_t i = 1; i < kCutoffHz.size(); ++i)
      slope[i] = (log2Hz[i] - log2Hz[i - 1]) / (CutoffPanelAt(i) - CutoffPanelAt(i - 1));
  }
};

// Filled at load time, so the audio thread never meets a guarded static.
const CutoffLog2Table kCutoffLog2;

} // namespace

double VoiceCurves::HiRangeSemitones(double finePanel100)
{
  return InterpolateBreakpoints(kHiTable, finePanel100, 71.96);
}

double VoiceCurves::FinePanelForCents(double cents)
{
  // Cents at or below the table's lowest value, and NaN, give 0 directly. Cents above the top
  // value get beyond = 100, which is 1.0.
  if (!(cents > kFineTable[0].value))
    return 0.0;
  return std::clamp(InverseLookup(kFineTable, cents, 100.0) / 100.0, 0.0, 1.0);
}

VoiceCurves::Gains VoiceCurves::VcoMixCurve(double mix)
{
  // A NaN mix is treated as centered.
  const double m = std::isnan(mix) ? 0.5 : std::clamp(mix, 0.0, 1.0);
  const double a = std::clamp(InterpolateBreakpoints(kMixTable, 100.0 * m, 1.0), 0.0, 1.0);
  // n is the 2.55-norm of (1 − a, a), so the returned pair has norm 1. At a = 0.5 each gain is
  // 2^(−1/2.55) ≈ 0.76.
  const double n = std::pow(std::pow(a, 2.55) + std::pow(1.0 - a, 2.55), 1.0 / 2.55);
  if (n > 1e-9)
    return {(1.0 - a) / n, a / n};
  return {1.0, 0.0};
}

double VoiceCurves::Env1Modulation(double envelope, std::size_t& segmentHint)
{
  const double x = std::clamp(envelope, 0.0, 1.0);
  // Zero skips the lookup, which leaves the caller's hint as it was.
  if (!(x > 0.0))
    return 0.0;
  return std::clamp(InverseLookupFrom(kEnv1Table, x, 100.0, segmentHint) / 100.0, 0.0, 1.0);
}

double VoiceCurves::CrossModOctaves(double panel100)
{
  return InterpolateBreakpoints(kCrossModTable, panel100, 3.95);
}

double VoiceCurves::VcfAttackCurve(double envelope)
{
  // The hint lives only for this call, so nothing is remembered between calls.
  std::size_t hint = 0;
  return VcfAttackCurve(envelope, hint);
}

double VoiceCurves::VcfEnvCurve(double envelope)
{
  std::size_t hint = 0;
  return VcfEnvCurve(envelope, hint);
}

double VoiceCurves::VcaAttackCurve(double x)
{
  std::size_t hint = 0;
  return VcaAttackCurve(x, hint);
}

double VoiceCurves::VcaReleaseCurve(double x)
{
  std::size_t hint = 0;
  return VcaReleaseCurve(x, hint);
}

double VoiceCurves::AfterTouchCutoffOctaves(double panel100)
{
  return InterpolateBreakpoints(kAfterTouchTable, panel100, 5.17);
}

double VoiceCurves::CutoffHzForPanel(double panel100)
{
  return std::exp2(CutoffLog2HzForPanel(panel100));
}

double VoiceCurves::CutoffLog2HzForPanel(double panel100)
{
  // A NaN panel counts as fully open (100).
  const double p = std::isnan(panel100) ? 100.0 : std::clamp(panel100, 0.0, 100.0);
  if (p <= 0.0)
    return kCutoffLog2.log2Hz[0];
  // Segment (i - 1, i) with panel(i - 1) < p <= panel(i).
  std::size_t i = 1;
  if (p > 15.0)
  {
    // For p = 37: (22 × 0.2) gives 4, plus 1 is 5; panel(5) = 35 < 37, so i becomes 6, the segment
    // (35, 40]. The adjustments correct the truncation at segment boundaries such as p = 40.
    i = std::min<std::size_t>(static_cast<std::size_t>((p - 15.0) * 0.2) + 1, 18);
    if (i < 18 && CutoffPanelAt(i) < p)
      ++i;
    else if (i > 2 && CutoffPanelAt(i - 1) >= p)
      --i;
  }
  // For p = 37 the result is log2Hz[5] + slope[6] × 2.
  return kCutoffLog2.log2Hz[i - 1] + kCutoffLog2.slope[i] * (p - CutoffPanelAt(i - 1));
}

double VoiceCurves::CutoffPanelForHz(double hz)
{
  if (!(hz > 5.0))
    return 0.0;
  // With hz below 30000, l stays below log2Hz[18], so the scan stops at or before the last point.
  if (hz >= 30000.0)
    return 100.0;
  const double l = std::log2(hz);
  std::size_t i = 1;
  while (kCutoffLog2.log2Hz[i] < l)
    ++i;
  const double l0 = kCutoffLog2.log2Hz[i - 1];
  const double l1 = kCutoffLog2.log2Hz[i];
  const double p0 = CutoffPanelAt(i - 1);
  return p0 + (CutoffPanelAt(i) - p0) * (l - l0) / (l1 - l0);
}

double VoiceCurves::PulseWidthForPercent(double percent)
{
  const double w = std::isnan(percent) ? 50.0 : percent;
  // 50% maps to p = 0 (width 0.5) and 0% maps to p = 100 (width 0). For 25%: p = 50, giving 0.5 −
  // 0.486 × 50 / 95 ≈ 0.244. Percents above 50 clamp to p = 0.
  const double p = std::clamp(100.0 * (1.0 - w / 50.0), 0.0, 100.0);
  if (p <= 95.0)
    return 0.5 - 0.486 * p / 95.0;
  // Past p = 95 the width falls linearly from 0.014 to 0.
  return 0.014 * (1.0 - (p - 95.0) / 5.0);
}

} // namespace odl::dsp
