#pragma once
// Arithmetic written once for any lane width: the scalar voice runs it on one
// double (ScalarLane below), the voice bank on two (SSE2) or four (AVX2)
// doubles side by side. Every lane type gives the same IEEE operations in the
// same order (no fused multiply-add), so all widths agree bit for bit.
//
// A lane type V provides: V::Set(double), V::Load/Store on kWidth doubles,
// + - * /, Min/Max with the x86 semantics (the second operand when either is
// NaN), Abs (the sign bit cleared), comparisons giving V::Mask (< > >=, false
// for NaN), V::Or and V::Any on masks, Select(mask, a, b) and PowerOfTwoFromRounded
// (see Exp2Lanes).

#include <cmath>
#include <cstdint>
#include <cstring>

namespace odl::dsp
{

struct ScalarLane
{
  static constexpr int kWidth = 1;
  using Mask = bool;
  double v;

  static ScalarLane Set(double x) { return {x}; }
  static bool Or(bool a, bool b) { return a || b; }
  static bool Any(bool m) { return m; }
  static ScalarLane Load(const double* p) { return {*p}; }
  void Store(double* p) const { *p = v; }
};

inline ScalarLane operator+(ScalarLane a, ScalarLane b)
{
  return {a.v + b.v};
}
inline ScalarLane operator-(ScalarLane a, ScalarLane b)
{
  return {a.v - b.v};
}
inline ScalarLane operator*(ScalarLane a, ScalarLane b)
{
  return {a.v * b.v};
}
inline ScalarLane operator/(ScalarLane a, ScalarLane b)
{
  return {a.v / b.v};
}
inline bool operator<(ScalarLane a, ScalarLane b)
{
  return a.v < b.v;
}
inline bool operator>(ScalarLane a, ScalarLane b)
{
  return a.v > b.v;
}
inline bool IsNan(ScalarLane a)
{
  return a.v != a.v;
}
inline bool operator>=(ScalarLane a, ScalarLane b)
{
  return a.v >= b.v;
}

inline ScalarLane Select(bool m, ScalarLane a, ScalarLane b)
{
  return m ? a : b;
}
inline ScalarLane Max(ScalarLane a, ScalarLane b)
{
  return {a.v > b.v ? a.v : b.v};
}
inline ScalarLane Min(ScalarLane a, ScalarLane b)
{
  return {a.v < b.v ? a.v : b.v};
}
inline ScalarLane Abs(ScalarLane a)
{
  return {std::fabs(a.v)};
}
// t = n + 1.5 x 2^52 for an integer n in -1022..1023: 2^n, built from the bits.
inline ScalarLane PowerOfTwoFromRounded(ScalarLane t)
{
  std::uint64_t bits = 0;
  std::memcpy(&bits, &t.v, sizeof bits);
  bits = (bits + 1023u) << 52;
  double r = 0.0;
  std::memcpy(&r, &bits, sizeof r);
  return {r};
}

// 2^x to within 5e-16 relative (arguments clamped to -1022..1023, NaN gives
// 2^-1022): round to the nearest integer n with the 1.5 x 2^52 trick, a
// degree-13 Taylor polynomial of e^(f ln 2) for the rest f in -0.5..0.5,
// scaled by 2^n.
template <class V> inline V Exp2Lanes(V x)
{
  x = Min(Max(x, V::Set(-1022.0)), V::Set(1023.0));
  const V magic = V::Set(6755399441055744.0);
  const V t = x + magic;
  const V f = x - (t - magic);
  // Estrin's scheme: a shallow tree, so the lanes' many powers overlap.
  const V f2 = f * f;
  const V f4 = f2 * f2;
  const V f8 = f4 * f4;
  const V q0 = V::Set(1.0) + V::Set(0.6931471805599453) * f;
  const V q1 = V::Set(0.24022650695910072) + V::Set(0.05550410866482158) * f;
  const V q2 = V::Set(0.009618129107628477) + V::Set(0.0013333558146428443) * f;
  const V q3 = V::Set(0.0001540353039338161) + V::Set(1.5252733804059841e-05) * f;
  const V q4 = V::Set(1.321548679014431e-06) + V::Set(1.01780860092397e-07) * f;
  const V q5 = V::Set(7.054911620801123e-09) + V::Set(4.4455382718708116e-10) * f;
  const V q6 = V::Set(2.5678435993488206e-11) + V::Set(1.3691488853904128e-12) * f;
  const V r0 = q0 + q1 * f2;
  const V r1 = q2 + q3 * f2;
  const V r2 = q4 + q5 * f2;
  const V p = (r0 + r1 * f4) + (r2 + q6 * f4) * f8;
  return p * PowerOfTwoFromRounded(t);
}

// Lanes where a and b differ as inputs of a function of them: either NaN, or
// one below the other (0 and -0 count as the same).
template <class V> inline typename V::Mask Differs(V a, V b)
{
  return V::Or(V::Or(a < b, b < a), V::Or(IsNan(a), IsNan(b)));
}

// Values below 1e-30 in magnitude become 0, so decaying states never reach
// the denormals.
template <class V> inline V FlushTinyLanes(V x)
{
  return Select(Abs(x) < V::Set(1e-30), V::Set(0.0), x);
}

inline double Exp2Approx(double x)
{
  return Exp2Lanes(ScalarLane{x}).v;
}

// FastTanh (engine/FastTanh.h) on lanes: the same evaluation tree, then the
// exact +-1 beyond 9.2.
template <class V> inline V TanhLanes(V x)
{
  const V a = x * x;
  const V a2 = a * a;
  const V a4 = a2 * a2;
  const V n =
      ((V::Set(0.9999999173136686) + V::Set(-0.15887602595266753) * a) +
       a2 * (V::Set(0.031431905001797635) + V::Set(0.007935085524027437) * a)) +
      a4 * ((V::Set(0.00022387569687472905) + V::Set(1.3093187746573975e-06) * a) + V::Set(8.110041249675959e-10) * a2);
  const V d =
      ((V::Set(1.0) + V::Set(0.17445681841092459) * a) +
       a2 * (V::Set(-0.043748293050045635) + V::Set(0.024058910143815344) * a)) +
      a4 * ((V::Set(0.001622692815109229) + V::Set(2.1088905383828075e-05) * a) + V::Set(4.846420359472248e-08) * a2);
  V y = x * n / d;
  y = Select(x > V::Set(9.2), V::Set(1.0), y);
  y = Select(x < V::Set(-9.2), V::Set(-1.0), y);
  return y;
}

} // namespace odl::dsp
