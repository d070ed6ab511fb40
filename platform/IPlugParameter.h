#pragma once
// IParam: one plug-in parameter. Values are stored plain (in the parameter's
// own unit) and atomically, so the audio thread and the UI thread can both read
// them; the shape maps between the plain value and the normalized 0..1 value
// that hosts, the editor page and documents exchange.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace iplug
{

class IParam
{
public:
  enum EParamType
  {
    kTypeNone,
    kTypeBool,
    kTypeInt,
    kTypeEnum,
    kTypeDouble
  };

  enum EParamUnit
  {
    kUnitPercentage,
    kUnitSeconds,
    kUnitMilliseconds,
    kUnitSamples,
    kUnitDB,
    kUnitLinearGain,
    kUnitPan,
    kUnitPhase,
    kUnitDegrees,
    kUnitMeters,
    kUnitRate,
    kUnitRatio,
    kUnitFrequency,
    kUnitOctaves,
    kUnitCents,
    kUnitAbsCents,
    kUnitSemitones,
    kUnitMIDINote,
    kUnitMIDICtrlNum,
    kUnitBPM,
    kUnitBeats,
    kUnitCustom
  };

  // How the host should lay the value out on a control.
  enum EDisplayType
  {
    kDisplayLinear = 0,
    kDisplayLog = 1,
    kDisplayExp = 2,
    kDisplaySquared = 3,
    kDisplaySquareRoot = 4,
    kDisplayCubed = 5,
    kDisplayCubeRoot = 6
  };

  enum EFlags
  {
    kFlagsNone = 0,
    kFlagCannotAutomate = 0x1,
    kFlagStepped = 0x2,
    kFlagNegateDisplay = 0x4,
    kFlagSignDisplay = 0x8,
    kFlagMeta = 0x10,
    // A continuous parameter (as hosts see it) whose stored value is still
    // rounded to its step whenever it is set.
    kFlagRoundToStep = 0x20
  };

  // Maps between normalized and plain values. Implementations hold no state of
  // their own beyond what Init reads from the parameter.
  struct Shape
  {
    virtual ~Shape() = default;
    virtual Shape* Clone() const = 0;
    virtual void Init(const IParam& param) { (void)param; }
    virtual EDisplayType GetDisplayType() const = 0;
    virtual double NormalizedToValue(double value, const IParam& param) const = 0;
    virtual double ValueToNormalized(double value, const IParam& param) const = 0;
  };

  struct ShapeLinear : public Shape
  {
    Shape* Clone() const override { return new ShapeLinear(*this); }
    EDisplayType GetDisplayType() const override { return kDisplayLinear; }
    double NormalizedToValue(double value, const IParam& param) const override;
    double ValueToNormalized(double value, const IParam& param) const override;
  };

  // value = min + (max - min) * normalized^shape
  struct ShapePowCurve : public Shape
  {
    explicit ShapePowCurve(double shape)
        : mShape(shape)
    {
    }
    Shape* Clone() const override { return new ShapePowCurve(*this); }
    EDisplayType GetDisplayType() const override;
    double NormalizedToValue(double value, const IParam& param) const override;
    double ValueToNormalized(double value, const IParam& param) const override;
    double mShape;
  };

  // Exponential between min and max (both must be above 0).
  struct ShapeExp : public Shape
  {
    Shape* Clone() const override { return new ShapeExp(*this); }
    EDisplayType GetDisplayType() const override { return kDisplayLog; }
    double NormalizedToValue(double value, const IParam& param) const override;
    double ValueToNormalized(double value, const IParam& param) const override;
  };

  // Optional custom formatting of a plain value for display.
  using DisplayFunc = std::function<void(double value, std::string& out)>;

  IParam();
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  void InitEnum(const char* name, int defaultValue, const std::vector<std::string>& texts, int flags = 0,
                const char* group = "");
  void InitInt(const char* name, int defaultValue, int minVal, int maxVal, const char* label = "", int flags = 0,
               const char* group = "");
  void InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                  const char* label = "", int flags = 0, const char* group = "", const Shape& shape = ShapeLinear(),
                  EParamUnit unit = kUnitCustom, DisplayFunc displayFunc = nullptr);
  void InitGain(const char* name, double defaultValue = 0., double minVal = -70., double maxVal = 24.,
                double step = 0.5, int flags = 0, const char* group = "");

  // Plain value, read and written atomically.
  double Value() const { return mValue.load(std::memory_order_relaxed); }
  bool Bool() const { return Value() >= 0.5; }
  int Int() const;

  // Stores a plain value, constrained to the step and the range. NaN becomes
  // the default.
  void Set(double value) { mValue.store(Constrain(value), std::memory_order_relaxed); }
  // Stores a normalized value through the shape (clamped to 0..1; NaN becomes the default).
  void SetNormalized(double normalized) { Set(FromNormalized(normalized)); }
  void SetToDefault() { mValue.store(mDefault, std::memory_order_relaxed); }

  double GetNormalized() const { return ToNormalized(Value()); }
  double ToNormalized(double plain) const;
  double FromNormalized(double normalized) const;
  // Rounds to the step (stepped parameters), then limits to the range.
  double Constrain(double value) const;

  double GetDefault(bool normalized = false) const { return normalized ? ToNormalized(mDefault) : mDefault; }
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetStep() const { return mStep; }
  int GetStepCount() const; // 0 for continuous parameters
  bool GetStepped() const { return (mFlags & kFlagStepped) != 0; }
  bool GetCanAutomate() const { return (mFlags & kFlagCannotAutomate) == 0; }
  EParamType Type() const { return mType; }
  EParamUnit Unit() const { return mUnit; }
  EDisplayType DisplayType() const { return mShape ? mShape->GetDisplayType() : kDisplayLinear; }
  const Shape* GetShape() const { return mShape.get(); }

  const char* GetName() const { return mName.c_str(); }
  const char* GetLabel() const { return mLabel.c_str(); }
  const char* GetGroup() const { return mGroup.c_str(); }
  void SetLabel(const char* label) { mLabel = label ? label : ""; }
  int GetDisplayPrecision() const { return mDisplayPrecision; }

  // Texts shown for particular plain values (enumerations, booleans).
  void SetDisplayText(double value, const char* text);
  int NDisplayTexts() const { return static_cast<int>(mDisplayTexts.size()); }
  const char* GetDisplayText(double value) const; // nullptr when none matches
  const char* GetDisplayTextAtIdx(int idx, double* value = nullptr) const;
  bool MapDisplayText(const char* text, double* value) const;

  // Text for a plain value: the display text if one matches, else the display
  // function, else the number in the C locale with the display precision.
  void GetDisplay(double value, bool normalized, std::string& out, bool withDisplayText = true) const;
  void GetDisplay(std::string& out, bool withDisplayText = true) const
  {
    GetDisplay(Value(), false, out, withDisplayText);
  }
  // Reads a typed value back: a display text or a number (C locale). Returns
  // false when the text is neither.
  bool StringToValue(const char* text, double& plainOut) const;

private:
  void InitCommon(EParamType type, const char* name, double defaultVal, double minVal, double maxVal, double step,
                  const char* label, int flags, const char* group, const Shape& shape, EParamUnit unit);

  struct DisplayText
  {
    double mValue;
    std::string mText;
  };

  EParamType mType = kTypeNone;
  EParamUnit mUnit = kUnitCustom;
  std::atomic<double> mValue{0.0};
  double mMin = 0.0;
  double mMax = 1.0;
  double mStep = 1.0;
  double mDefault = 0.0;
  int mDisplayPrecision = 0;
  int mFlags = 0;
  std::string mName;
  std::string mLabel;
  std::string mGroup;
  std::unique_ptr<Shape> mShape;
  DisplayFunc mDisplayFunction;
  std::vector<DisplayText> mDisplayTexts;
};

// Formats a double in the C locale whatever the process locale is.
std::string FormatDoubleC(double value, int precision);
// Parses a double in the C locale; false when the text holds no number.
bool ParseDoubleC(const char* text, double& out);

} // namespace iplug
