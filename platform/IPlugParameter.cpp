/*
 * Holds the value logic behind IParam. The three shapes convert between normalized 0..1 and plain
 * values using the parameter's min and max. The Init functions set range, step, flags and shape
 * and derive the display precision. Constrain, ToNormalized and FromNormalized clamp and round
 * every value that passes through them. Display texts, GetDisplay and StringToValue turn plain
 * values into text and back, formatting and parsing numbers with to_chars and from_chars so the
 * process locale plays no part.
 */
#include "platform/IPlugParameter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace iplug
{

namespace
{
double Clamp01(double x)
{
  if (!(x >= 0.0)) // NaN lands here too
    return 0.0;
  return x > 1.0 ? 1.0 : x;
}
} // namespace

std::string FormatDoubleC(double value, int precision)
{
  if (std::isnan(value))
    return "nan";
  if (std::isinf(value))
    return value > 0 ? "inf" : "-inf";
  char buf[64];
  // A value whose fixed form does not fit in 64 characters makes to_chars fail, and the text is
  // then "0".
  auto res = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed, std::max(0, precision));
  if (res.ec != std::errc())
    return "0";
  std::string out(buf, res.ptr);
  // Example: -0.004 at precision 2 formats as "-0.00"; every character after the sign is a zero or
  // point, so the sign is dropped.
  if (out == "-0" || (out.size() > 1 && out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos))
    out.erase(0, 1); // no "-0.00"
  return out;
}

bool ParseDoubleC(const char* text, double& out)
{
  if (!text)
    return false;
  // from_chars accepts neither leading blanks nor a plus sign, so they are skipped here; text
  // after the number is ignored, since only an empty match counts as failure.
  while (*text == ' ' || *text == '\t')
    ++text;
  if (*text == '+')
    ++text;
  const char* end = text + std::strlen(text);
  double v = 0.0;
  auto res = std::from_chars(text, end, v);
  // Spellings of infinity or NaN that from_chars accepts are refused by the isfinite test.
  if (res.ec != std::errc() || res.ptr == text || !std::isfinite(v))
    return false;
  out = v;
  return true;
}

double IParam::ShapeLinear::NormalizedToValue(double value, const IParam& param) const
{
  // Example: min -20, max 20, normalized 0.25 gives -20 + 0.25 × 40 = -10.
  return param.GetMin() + value * (param.GetMax() - param.GetMin());
}

double IParam::ShapeLinear::ValueToNormalized(double value, const IParam& param) const
{
  const double range = param.GetMax() - param.GetMin();
  // A range of zero width maps every value to 0.
  return range > 0.0 ? (value - param.GetMin()) / range : 0.0;
}

IParam::EDisplayType IParam::ShapePowCurve::GetDisplayType() const
{
  // Example: exponent 3 reports cubed, 2 squared, 0.5 square root, 0.3 cube root, and 1 linear.
  if (mShape > 2.5)
    return kDisplayCubed;
  if (mShape > 1.5)
    return kDisplaySquared;
  if (mShape < (2.0 / 5.0))
    return kDisplayCubeRoot;
  if (mShape < (2.0 / 3.0))
    return kDisplaySquareRoot;
  return kDisplayLinear;
}

double IParam::ShapePowCurve::NormalizedToValue(double value, const IParam& param) const
{
  // Example: min 0, max 100, shape 2, normalized 0.5 gives 0.25 × 100 = 25; ValueToNormalized
  // takes the 1/shape power to undo this.
  return param.GetMin() + std::pow(Clamp01(value), mShape) * (param.GetMax() - param.GetMin());
}

double IParam::ShapePowCurve::ValueToNormalized(double value, const IParam& param) const
{
  const double range = param.GetMax() - param.GetMin();
  if (!(range > 0.0))
    return 0.0;
  return std::pow(Clamp01((value - param.GetMin()) / range), 1.0 / mShape);
}

double IParam::ShapeExp::NormalizedToValue(double value, const IParam& param) const
{
  // The minimum is raised to at least 1e-12 so the ratio stays finite when min is 0. Example: min
  // 20, max 20000, normalized 0.5 gives 20 × 1000^0.5 ≈ 632.5.
  const double lo = std::max(param.GetMin(), 1e-12);
  return lo * std::pow(param.GetMax() / lo, Clamp01(value));
}

double IParam::ShapeExp::ValueToNormalized(double value, const IParam& param) const
{
  const double lo = std::max(param.GetMin(), 1e-12);
  const double hi = param.GetMax();
  // The result is not clamped here; ToNormalized clamps it afterwards.
  if (!(hi > lo) || !(value > 0.0))
    return 0.0;
  return std::log(value / lo) / std::log(hi / lo);
}

// A linear shape exists from construction on, so DisplayType and the conversions have a shape to
// call before any Init.
IParam::IParam()
    : mShape(std::make_unique<ShapeLinear>())
{
}

void IParam::InitCommon(EParamType type, const char* name, double defaultVal, double minVal, double maxVal, double step,
                        const char* label, int flags, const char* group, const Shape& shape, EParamUnit unit)
{
  mType = type;
  mName = name ? name : "";
  mLabel = label ? label : "";
  mGroup = group ? group : "";
  mMin = minVal;
  // A max below min is raised to min, so the range is never negative.
  mMax = std::max(minVal, maxVal);
  mStep = step > 0.0 ? step : 1.0;
  mFlags = flags;
  mUnit = unit;
  // The parameter keeps its own clone, so the caller may pass a temporary such as ShapeLinear().
  mShape.reset(shape.Clone());
  mShape->Init(*this);
  // Display precision follows the step: 0.01 shows two decimals.
  mDisplayPrecision = 0;
  if (type == kTypeDouble)
  {
    double s = mStep;
    // Example: step 0.05 becomes 0.5 and then 5, giving precision 2; a step that never becomes
    // whole stops at 6 decimals.
    while (mDisplayPrecision < 6 && std::fabs(s - std::round(s)) > 1e-9)
    {
      s *= 10.0;
      ++mDisplayPrecision;
    }
  }
  // This comes last because Constrain reads the range, step and flags set above.
  mDefault = Constrain(defaultVal);
  mValue.store(mDefault, std::memory_order_relaxed);
}

void IParam::InitEnum(const char* name, int defaultValue, const std::vector<std::string>& texts, int flags,
                      const char* group)
{
  // n texts give the values 0..n-1; an empty list gives the range 0..0.
  const double maxVal = texts.empty() ? 0.0 : static_cast<double>(texts.size() - 1);
  InitCommon(kTypeEnum, name, defaultValue, 0.0, maxVal, 1.0, "", flags | kFlagStepped, group, ShapeLinear(),
             kUnitCustom);
  mDisplayTexts.clear();
  // Each text is keyed by its index as a plain value, which GetDisplay looks up after rounding.
  for (size_t i = 0; i < texts.size(); ++i)
    SetDisplayText(static_cast<double>(i), texts[i].c_str());
}

void IParam::InitInt(const char* name, int defaultValue, int minVal, int maxVal, const char* label, int flags,
                     const char* group)
{
  InitCommon(kTypeInt, name, defaultValue, minVal, maxVal, 1.0, label, flags | kFlagStepped, group, ShapeLinear(),
             kUnitCustom);
}

void IParam::InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                        const char* label, int flags, const char* group, const Shape& shape, EParamUnit unit,
                        DisplayFunc displayFunc)
{
  InitCommon(kTypeDouble, name, defaultVal, minVal, maxVal, step, label, flags, group, shape, unit);
  mDisplayFunction = std::move(displayFunc);
}

void IParam::InitGain(const char* name, double defaultValue, double minVal, double maxVal, double step, int flags,
                      const char* group)
{
  InitDouble(name, defaultValue, minVal, maxVal, step, "dB", flags, group, ShapeLinear(), kUnitDB);
}

int IParam::Int() const
{
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
  return static_cast<int>(std::lround(Value()));
}

double IParam::Constrain(double value) const
{
  if (std::isnan(value))
    return mDefault;
  double v = value;
  // Rounding is anchored at min. Example: min 0, step 0.5, value 1.3 gives round(2.6) × 0.5 = 1.5,
  // which is then clamped to the range.
  if ((GetStepped() || (mFlags & kFlagRoundToStep) != 0) && mStep > 0.0)
    v = mMin + std::round((v - mMin) / mStep) * mStep;
  return std::clamp(v, mMin, mMax);
}

double IParam::ToNormalized(double plain) const
{
  if (std::isnan(plain))
    plain = mDefault;
  // The plain value is clamped before the shape sees it, and the shape's result is clamped again.
  const double n = mShape->ValueToNormalized(std::clamp(plain, mMin, mMax), *this);
  return Clamp01(n);
}

double IParam::FromNormalized(double normalized) const
{
  if (std::isnan(normalized))
    return mDefault;
  // The shape's output goes through Constrain, so a stepped parameter comes back exactly on a
  // step.
  return Constrain(mShape->NormalizedToValue(Clamp01(normalized), *this));
}

int IParam::GetStepCount() const
{
  if (!GetStepped() || !(mStep > 0.0))
    return 0;
  // Example: min 0, max 10, step 0.5 gives 20 steps.
  return static_cast<int>(std::lround((mMax - mMin) / mStep));
}

void IParam::SetDisplayText(double value, const char* text)
{
  for (auto& dt : mDisplayTexts)
  {
    // Values match by exact equality; setting a text for a value that already has one replaces it
    // instead of adding an entry.
    if (dt.mValue == value)
    {
      dt.mText = text ? text : "";
      return;
    }
  }
  mDisplayTexts.push_back({value, text ? text : ""});
}

const char* IParam::GetDisplayText(double value) const
{
  for (const auto& dt : mDisplayTexts)
  {
    if (dt.mValue == value)
      return dt.mText.c_str();
  }
  return nullptr;
}

const char* IParam::GetDisplayTextAtIdx(int idx, double* value) const
{
  if (idx < 0 || idx >= NDisplayTexts())
    return nullptr;
  if (value)
    *value = mDisplayTexts[static_cast<size_t>(idx)].mValue;
  return mDisplayTexts[static_cast<size_t>(idx)].mText.c_str();
}

bool IParam::MapDisplayText(const char* text, double* value) const
{
  if (!text)
    return false;
  for (const auto& dt : mDisplayTexts)
  {
    // The first entry whose text matches exactly, case included, wins.
    if (dt.mText == text)
    {
      if (value)
        *value = dt.mValue;
      return true;
    }
  }
  return false;
}

void IParam::GetDisplay(double value, bool normalized, std::string& out, bool withDisplayText) const
{
  // Normalized input goes through the shape; plain input is only constrained, so a value outside
  // the range shows as min or max.
  double plain = normalized ? FromNormalized(value) : Constrain(value);
  if (withDisplayText)
  {
    // Non-double types look up the rounded value, so 1.9999 on an integer parameter finds the text
    // for 2.
    const double key = (mType == kTypeDouble) ? plain : std::round(plain);
    if (const char* text = GetDisplayText(key))
    {
      out = text;
      return;
    }
  }
  if (mDisplayFunction)
  {
    // The display function gets the constrained plain value without negation or a plus sign.
    mDisplayFunction(plain, out);
    return;
  }
  if (mFlags & kFlagNegateDisplay)
    plain = -plain;
  out = FormatDoubleC(plain, mType == kTypeDouble ? mDisplayPrecision : 0);
  // The plus sign is added after negation and only for a value above zero, so 0 shows no sign.
  if ((mFlags & kFlagSignDisplay) && plain > 0.0)
    out.insert(out.begin(), '+');
}

bool IParam::StringToValue(const char* text, double& plainOut) const
{
  double v = 0.0;
  // A matching display text wins over a number, and its value is returned without Constrain.
  if (MapDisplayText(text, &v))
  {
    plainOut = v;
    return true;
  }
  if (!ParseDoubleC(text, v))
    return false;
  // Negation mirrors GetDisplay, so typing the shown number gives back the stored value.
  if (mFlags & kFlagNegateDisplay)
    v = -v;
  plainOut = Constrain(v);
  return true;
}

} // namespace iplug
