/*
 * Provides the platform's parameter shapes, each a single shared object that maps a normalized
 * position to a value and back. Most are TableShape classes, a template parameterized by a
 * TableShapeTraits constant. In a TableShape, the forward mapping calls a curve with the
 * parameter's range. The inverse limits the value as its traits say, finds the value's position in
 * a breakpoint table and scales it to 0..1. LFO-2 rate, pulse width and VCF cutoff have classes of
 * their own, and GetParamShape returns the shared instance for a ParamShapeId.
 */
#include "core/ParamShapes.h"

#include <cmath>

#include "core/ParamCurves.h"
#include "core/ParamShapeTables.h"

namespace odl
{

namespace
{
using iplug::IParam;
using Interp = ParamBreakpointTable::Interp;

// Checks hi before lo, so when lo > hi the result is lo; NaN passes through unchanged because both
// comparisons are false.
double Limit(double v, double lo, double hi)
{
  if (v > hi)
    v = hi;
  if (v < lo)
    v = lo;
  return v;
}

enum class Before
{
  // The value is used as given.
  Nothing,
  // Limited to the parameter's range first (envelope times, glide).
  ParamRange,
  // Limited to 0..1 first (shapes whose result is limited to 0..1).
  Unit
};

// What distinguishes one table shape from another.
struct TableShapeTraits
{
  // The forward mapping, called with the parameter's own minimum and maximum.
  ParamCurve curve;
  // The breakpoints searched by the inverse mapping only.
  const ParamBreakpointTable* table;
  // Tells PositionOf how to interpolate between points when it searches.
  Interp interp;
  IParam::EDisplayType displayType;
  Before before;
  // 100 on the panel scale, 1 where the table's x is the normalized value.
  double xScale;
  // False only where a final run of equal points must map to its first
  // point rather than to 1.
  bool upperTest;
};

// The traits are a template argument taken by reference, so each traits constant yields its own
// class even where two constants hold equal values, as the two attack traits do. The shape holds
// no state, so Clone only creates a fresh instance.
template <const TableShapeTraits& S> class TableShape final : public IParam::Shape
{
public:
  Shape* Clone() const override { return new TableShape(); }
  IParam::EDisplayType GetDisplayType() const override { return S.displayType; }

  double NormalizedToValue(double value, const IParam& param) const override
  {
    return S.curve(value, param.GetMin(), param.GetMax());
  }

  double ValueToNormalized(double value, const IParam& param) const override
  {
    if (std::isnan(value))
      return 0.0;
    // The traits decide which limit applies; shapes marked Nothing pass the value straight to the
    // table lookup.
    if (S.before == Before::ParamRange)
      value = Limit(value, param.GetMin(), param.GetMax());
    else if (S.before == Before::Unit)
      value = Limit(value, 0.0, 1.0);
    // PositionOf gives a position on the table's x scale. Dividing by xScale turns a panel
    // position such as 50 into 0.5, and the final limit keeps the result within 0..1.
    return Limit(S.table->PositionOf(value, S.interp, S.upperTest) / S.xScale, 0.0, 1.0);
  }
};

namespace tables = shapetables;
constexpr auto kLin = IParam::kDisplayLinear;
constexpr auto kLog = IParam::kDisplayLog;
// The host's cube-root layout: most of the travel goes to short times.
constexpr auto kTime = IParam::kDisplayCubeRoot;

// Balance and glide use an xScale of 1, because their tables' x is already the normalized value.
constexpr TableShapeTraits kBalanceTraits{BalanceCurve, &tables::kBalance, Interp::Linear, kLin, Before::Nothing, 1.0,
                                          true};
// upperTest is false here because the dynamics-time table ends with equal points at 95 and 100, so
// the value 1 maps to 0.95 rather than 1.
constexpr TableShapeTraits kDynamicsTimeTraits{
    DynamicsTimeCurve, &tables::kDynamicsTime, Interp::Linear, kLin, Before::Unit, 100.0, false};
// Uses the same curve and table as the Env 2 attack traits; being a separate object, it still
// gives a separate shape class.
constexpr TableShapeTraits kEnv1AttackTraits{
    EnvAttackCurve, &tables::kEnvAttack, Interp::Linear, kTime, Before::ParamRange, 100.0, true};
constexpr TableShapeTraits kEnv2AttackTraits{
    EnvAttackCurve, &tables::kEnvAttack, Interp::Linear, kTime, Before::ParamRange, 100.0, true};
constexpr TableShapeTraits kEnv1DecayTraits{
    Env1DecayCurve, &tables::kEnv1Decay, Interp::Linear, kTime, Before::ParamRange, 100.0, true};
constexpr TableShapeTraits kEnv1ReleaseTraits{
    Env1ReleaseCurve, &tables::kEnv1Release, Interp::Linear, kTime, Before::ParamRange, 100.0, true};
constexpr TableShapeTraits kEnv2DecayTraits{
    Env2DecayCurve, &tables::kEnv2Decay, Interp::Linear, kTime, Before::ParamRange, 100.0, true};
constexpr TableShapeTraits kEnv2ReleaseTraits{
    Env2ReleaseCurve, &tables::kEnv2Release, Interp::Linear, kTime, Before::ParamRange, 100.0, true};
constexpr TableShapeTraits kEnvSustainTraits{
    EnvSustainCurve, &tables::kEnvSustain, Interp::Linear, kLin, Before::Unit, 100.0, true};
constexpr TableShapeTraits kGlideTimeTraits{
    GlideTimeCurve, &tables::kGlideTime, Interp::Linear, kLin, Before::ParamRange, 1.0, true};
// HPF cutoff and LFO-1 rate are the only table shapes with non-linear interpolation and a
// logarithmic display.
constexpr TableShapeTraits kHpfCutoffTraits{
    HpfCutoffCurve, &tables::kHpfCutoff, Interp::GeometricWhenRising, kLog, Before::Nothing, 100.0, true};
constexpr TableShapeTraits kLfo1DelayTraits{
    Lfo1DelayCurve, &tables::kLfo1Delay, Interp::Linear, kLin, Before::Nothing, 100.0, true};
constexpr TableShapeTraits kLfo1RateTraits{
    Lfo1RateCurve, &tables::kLfo1Rate, Interp::Geometric, kLog, Before::Nothing, 100.0, true};
constexpr TableShapeTraits kPwmAmountTraits{
    PwmAmountCurve, &tables::kPwmAmount, Interp::Linear, kLin, Before::Unit, 100.0, true};
constexpr TableShapeTraits kVcaLevelTraits{VcaLevelCurve, &tables::kVcaLevel, Interp::Linear, kLin, Before::Unit, 100.0,
                                           true};
constexpr TableShapeTraits kVcaLfoAmountTraits{
    VcaLfoAmountCurve, &tables::kVcaLfoAmount, Interp::Linear, kLin, Before::Unit, 100.0, true};
constexpr TableShapeTraits kVcfEnvAmountTraits{
    VcfEnvAmountCurve, &tables::kVcfEnvAmount, Interp::Linear, kLin, Before::Nothing, 100.0, true};
constexpr TableShapeTraits kVcfLfoAmountTraits{
    VcfLfoAmountCurve, &tables::kVcfLfoAmount, Interp::Linear, kLin, Before::Nothing, 100.0, true};
constexpr TableShapeTraits kVco2FineTraits{
    Vco2FineCurve, &tables::kVco2Fine, Interp::Linear, kLin, Before::Nothing, 100.0, true};
constexpr TableShapeTraits kVcoModEnvTraits{
    VcoModEnvCurve, &tables::kVcoModEnv, Interp::Linear, kLin, Before::Nothing, 100.0, true};
constexpr TableShapeTraits kVcoModLfoTraits{
    VcoModLfoCurve, &tables::kVcoModLfo, Interp::Linear, kLin, Before::Nothing, 100.0, true};

using BalanceShape = TableShape<kBalanceTraits>;
using DynamicsTimeShape = TableShape<kDynamicsTimeTraits>;
using Env1AttackShape = TableShape<kEnv1AttackTraits>;
using Env2AttackShape = TableShape<kEnv2AttackTraits>;
using Env1DecayShape = TableShape<kEnv1DecayTraits>;
using Env1ReleaseShape = TableShape<kEnv1ReleaseTraits>;
using Env2DecayShape = TableShape<kEnv2DecayTraits>;
using Env2ReleaseShape = TableShape<kEnv2ReleaseTraits>;
using EnvSustainShape = TableShape<kEnvSustainTraits>;
using GlideTimeShape = TableShape<kGlideTimeTraits>;
using HpfCutoffShape = TableShape<kHpfCutoffTraits>;
using Lfo1DelayShape = TableShape<kLfo1DelayTraits>;
using Lfo1RateShape = TableShape<kLfo1RateTraits>;
using PwmAmountShape = TableShape<kPwmAmountTraits>;
using VcaLevelShape = TableShape<kVcaLevelTraits>;
using VcaLfoAmountShape = TableShape<kVcaLfoAmountTraits>;
using VcfEnvAmountShape = TableShape<kVcfEnvAmountTraits>;
using VcfLfoAmountShape = TableShape<kVcfLfoAmountTraits>;
using Vco2FineShape = TableShape<kVco2FineTraits>;
using VcoModEnvShape = TableShape<kVcoModEnvTraits>;
using VcoModLfoShape = TableShape<kVcoModLfoTraits>;

// Uses no table: both directions use the closed-form pair Lfo2RateCurve and Lfo2RateToNormalized
// with the parameter's range.
class Lfo2RateShape final : public IParam::Shape
{
public:
  Shape* Clone() const override { return new Lfo2RateShape(); }
  IParam::EDisplayType GetDisplayType() const override { return kLog; }
  double NormalizedToValue(double value, const IParam& param) const override
  {
    return Lfo2RateCurve(value, param.GetMin(), param.GetMax());
  }
  double ValueToNormalized(double value, const IParam& param) const override
  {
    return Lfo2RateToNormalized(value, param.GetMin(), param.GetMax());
  }
};

// 50 % at the normalized 0, 0 % at 1.
class PulseWidthShape final : public IParam::Shape
{
public:
  Shape* Clone() const override { return new PulseWidthShape(); }
  IParam::EDisplayType GetDisplayType() const override { return kLin; }
  double NormalizedToValue(double value, const IParam& param) const override
  {
    return PulseWidthCurve(value, param.GetMin(), param.GetMax());
  }
  double ValueToNormalized(double value, const IParam& param) const override
  {
    (void)param;
    if (std::isnan(value))
      return 0.0;
    // The inverse ignores the parameter's range and assumes 0..50: 25 gives 0.5, 0 gives 1, and 50
    // or any value above it gives 0.
    return 1.0 - Limit(value, 0.0, 50.0) / 50.0;
  }
};

// The cutoff's inverse does not depend on the parameter's range.
class VcfCutoffShape final : public IParam::Shape
{
public:
  Shape* Clone() const override { return new VcfCutoffShape(); }
  IParam::EDisplayType GetDisplayType() const override { return kLog; }
  double NormalizedToValue(double value, const IParam& param) const override
  {
    return VcfCutoffFromNormalized(value, param.GetMin(), param.GetMax());
  }
  double ValueToNormalized(double value, const IParam& param) const override
  {
    (void)param;
    return VcfCutoffToNormalized(value);
  }
};

// Each shape type is constructed once, on its first request, and the language makes that first
// construction thread-safe. It lives until the program exits, and callers get a reference to it
// rather than ownership.
template <class T> const IParam::Shape& Instance()
{
  static const T shape;
  return shape;
}
} // namespace

// Every call with the same id returns the same object.
const IParam::Shape& GetParamShape(ParamShapeId id)
{
  switch (id)
  {
  case ParamShapeId::Balance:
    return Instance<BalanceShape>();
  case ParamShapeId::DynamicsTime:
    return Instance<DynamicsTimeShape>();
  case ParamShapeId::Env1Attack:
    return Instance<Env1AttackShape>();
  case ParamShapeId::Env2Attack:
    return Instance<Env2AttackShape>();
  case ParamShapeId::Env1Decay:
    return Instance<Env1DecayShape>();
  case ParamShapeId::Env1Release:
    return Instance<Env1ReleaseShape>();
  case ParamShapeId::Env2Decay:
    return Instance<Env2DecayShape>();
  case ParamShapeId::Env2Release:
    return Instance<Env2ReleaseShape>();
  case ParamShapeId::EnvSustain:
    return Instance<EnvSustainShape>();
  case ParamShapeId::GlideTime:
    return Instance<GlideTimeShape>();
  case ParamShapeId::HpfCutoff:
    return Instance<HpfCutoffShape>();
  case ParamShapeId::Lfo1Delay:
    return Instance<Lfo1DelayShape>();
  case ParamShapeId::Lfo1Rate:
    return Instance<Lfo1RateShape>();
  case ParamShapeId::Lfo2Rate:
    return Instance<Lfo2RateShape>();
  case ParamShapeId::PulseWidth:
    return Instance<PulseWidthShape>();
  case ParamShapeId::PwmAmount:
    return Instance<PwmAmountShape>();
  case ParamShapeId::VcaLevel:
    return Instance<VcaLevelShape>();
  case ParamShapeId::VcaLfoAmount:
    return Instance<VcaLfoAmountShape>();
  case ParamShapeId::VcfCutoff:
    return Instance<VcfCutoffShape>();
  case ParamShapeId::VcfEnvAmount:
    return Instance<VcfEnvAmountShape>();
  case ParamShapeId::VcfLfoAmount:
    return Instance<VcfLfoAmountShape>();
  case ParamShapeId::Vco2Fine:
    return Instance<Vco2FineShape>();
  case ParamShapeId::VcoModEnv:
    return Instance<VcoModEnvShape>();
  case ParamShapeId::VcoModLfo:
    return Instance<VcoModLfoShape>();
  }
  // An id that matches no case falls back to the balance shape.
  return Instance<BalanceShape>();
}

} // namespace odl
