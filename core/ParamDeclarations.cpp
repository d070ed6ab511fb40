/*
 * Declares the host parameters from a few constexpr tables and helper calls. Each BlockParamDecl
 * row marks a slot as an enumeration, a linear value or a shaped value, and DeclareBlockParam
 * sends it to the matching IParam initializer. The patch and tone rows are laid out in index order
 * and expanded once per layer, each row's position being added to the layer's first index. Ranges
 * and most enumeration defaults come from GetParamRange, so the range table must already be built.
 * The CC map entries go last because they copy the names of the synth parameters.
 */
#include "core/ParamDeclarations.h"

#include <array>
#include <cstdio>
#include <vector>

#include "core/ParamIndex.h"
#include "core/ParamRangeTable.h"
#include "platform/IPlugAPIBase.h"

namespace odl
{

namespace
{
using iplug::IParam;

// Set on the reserved tone row and on every CC map entry.
constexpr int kCannotAutomate = IParam::kFlagCannotAutomate;
// Seven is the longest text list any row holds (VCO2 Range). Shorter lists leave the remaining
// slots null, and Texts drops those.
constexpr int kMaxEnumTexts = 7;

enum class Kind
{
  Continuous,
  Enumeration
};

// One parameter of a patch or tone block; both layers share the attributes.
struct BlockParamDecl
{
  const char* name;
  const char* section; // tone blocks only
  Kind kind;
  double step;
  const char* label;
  // When false, shape holds kNoShape and a continuous row gets the linear shape with the custom
  // unit.
  bool hasShape;
  ParamShapeId shape;
  IParam::EParamUnit unit;
  // Passed on as given to every initializer; rows built by Linear and Shaped always carry 0.
  int flags;
  std::array<const char*, kMaxEnumTexts> texts;
};

constexpr auto kCustom = IParam::kUnitCustom;
constexpr auto kFrequency = IParam::kUnitFrequency;
constexpr auto kNoShape = ParamShapeId::Balance; // ignored where hasShape is false

// Enumerations step by 1 and carry no label or shape.
constexpr BlockParamDecl Enum(const char* name, const char* section, std::array<const char*, kMaxEnumTexts> texts,
                              int flags = 0)
{
  return {name, section, Kind::Enumeration, 1.0, "", false, kNoShape, kCustom, flags, texts};
}

constexpr BlockParamDecl Linear(const char* name, const char* section, double step, const char* label = "")
{
  return {name, section, Kind::Continuous, step, label, false, kNoShape, kCustom, 0, {}};
}

constexpr BlockParamDecl Shaped(const char* name, const char* section, double step, const char* label,
                                ParamShapeId shape, IParam::EParamUnit unit = kCustom)
{
  return {name, section, Kind::Continuous, step, label, true, shape, unit, 0, {}};
}

// Upper layer names; the lower copies are prefixed with "Lower".
constexpr std::array<BlockParamDecl, kNumPatchParams> kPatchParams{{
    Enum("Octave Shift", "", {"-2", "-1", "Norm", "+1", "+2"}),
    Enum("Assign Mode", "", {"Solo", "Unison-1", "Unison-2", "Poly-1", "Poly-2"}),
    Linear("Unison Detune", "", 0.001),
    Enum("Hold", "", {"MIDI", "On", "Off"}),
    Shaped("Portamento", "", 0.1, "ms", ParamShapeId::GlideTime),
    Linear("Bend Range", "", 0.1, "st"),
    Enum("VCO1 Bend", "", {"Wide", "Norm", "Off"}),
    Enum("VCO2 Bend", "", {"Wide", "Norm", "Off"}),
    Linear("AT Sens", "", 0.001),
    Shaped("LFO2 Rate", "", 0.001, "Hz", ParamShapeId::Lfo2Rate, kFrequency),
    Enum("AT Mode", "", {"VCO", "VCF"}),
}};

// A row's position is its offset from the layer's first index, so inserting or moving a row shifts
// every parameter after it. The list must hold exactly kNumToneParams rows: a longer list fails to
// compile, and a shorter one leaves trailing rows with null names.
constexpr std::array<BlockParamDecl, kNumToneParams> kToneParams{{
    Enum("Reserved", "Reserved", {"Reserved", "Reserved"}, kCannotAutomate),
    Linear("VCO Key Follow", "Key Follow", 0.001),
    Enum("VCO Key Follow Sel", "Key Follow", {"VCO-1", "Off", "VCO-2"}),
    Enum("VCO1 Mod", "VCO1", {"NRM", "Off", "INV"}),
    Enum("VCO1 Range", "VCO1", {"32'", "16'", "8'", "4'", "2'"}),
    Enum("VCO1 Wave", "VCO1", {"Triangle", "Sawtooth", "Pulse", "Square"}),
    Enum("VCO2 Mod", "VCO2", {"NRM", "Off", "INV"}),
    Enum("VCO2 Range", "VCO2", {"LOW", "32'", "16'", "8'", "4'", "2'", "HI"}),
    Enum("VCO2 Wave", "VCO2", {"Triangle", "Sawtooth", "Pulse", "Noise"}),
    Shaped("VCO2 Fine", "VCO2", 0.1, "cents", ParamShapeId::Vco2Fine),
    Linear("VCO Mix", "VCO", 0.001),
    Shaped("HPF Cutoff", "HPF", 0.01, "Hz", ParamShapeId::HpfCutoff, kFrequency),
    Shaped("VCF Cutoff", "VCF", 0.01, "Hz", ParamShapeId::VcfCutoff, kFrequency),
    Linear("VCF Resonance", "VCF", 0.001),
    Enum("VCF Env Select", "VCF", {"ENV-1", "ENV-2"}),
    Enum("VCF Env Polarity", "VCF", {"NRM", "INV"}),
    Shaped("VCF Env Amount", "VCF", 0.001, "oct", ParamShapeId::VcfEnvAmount),
    Shaped("VCF LFO Amount", "VCF", 0.001, "oct", ParamShapeId::VcfLfoAmount),
    Linear("VCF Key Follow", "VCF", 0.001),
    Shaped("VCA Level", "VCA", 0.001, "", ParamShapeId::VcaLevel),
    Shaped("VCA LFO Amount", "VCA", 0.001, "", ParamShapeId::VcaLfoAmount),
    Shaped("ENV1 Attack", "ENV1", 0.1, "ms", ParamShapeId::Env1Attack),
    Shaped("ENV1 Decay", "ENV1", 0.1, "ms", ParamShapeId::Env1Decay),
    Shaped("ENV1 Sustain", "ENV1", 0.001, "", ParamShapeId::EnvSustain),
    Shaped("ENV1 Release", "ENV1", 0.1, "ms", ParamShapeId::Env1Release),
    Linear("ENV1 Key Follow", "ENV1", 0.001),
    Enum("ENV1 Dynamics", "ENV1", {"On", "Off"}),
    Shaped("ENV2 Attack", "ENV2", 0.1, "ms", ParamShapeId::Env2Attack),
    Shaped("ENV2 Decay", "ENV2", 0.1, "ms", ParamShapeId::Env2Decay),
    Shaped("ENV2 Sustain", "ENV2", 0.001, "", ParamShapeId::EnvSustain),
    Shaped("ENV2 Release", "ENV2", 0.1, "ms", ParamShapeId::Env2Release),
    Linear("ENV2 Key Follow", "ENV2", 0.001),
    Enum("ENV2 Dynamics", "ENV2", {"On", "Off"}),
    Shaped("LFO Rate", "LFO", 0.01, "Hz", ParamShapeId::Lfo1Rate),
    Enum("LFO Wave", "LFO", {"Triangle", "Saw Up", "Saw Down", "Square", "Random"}),
    Shaped("LFO Delay", "LFO", 0.1, "ms", ParamShapeId::Lfo1Delay),
    Shaped("VCO Mod LFO", "VCO Mod", 0.001, "st", ParamShapeId::VcoModLfo),
    Shaped("VCO Mod ENV1", "VCO Mod", 0.001, "st", ParamShapeId::VcoModEnv),
    Shaped("Pulse Width", "PWM", 0.1, "%", ParamShapeId::PulseWidth),
    Shaped("PWM Amount", "PWM", 0.001, "", ParamShapeId::PwmAmount),
    Enum("PWM Source", "PWM", {"ENV-1", "LFO-1", "KBD"}),
    Enum("PWM Polarity", "PWM", {"NRM", "INV"}),
    Linear("Cross Mod", "XMod", 0.001),
    Linear("Cross Mod ENV1", "XMod", 0.001),
    Enum("Cross Mod Polarity", "XMod", {"NRM", "INV"}),
    Enum("VCO Sync", "Sync", {"Off", "1->2", "2->1"}),
    Shaped("Dynamics Time", "Dynamics", 0.001, "", ParamShapeId::DynamicsTime),
    Linear("Dynamics Level", "Dynamics", 0.001),
    Enum("ENV Reset", "Dynamics", {"On", "Off"}),
}};

// Ordered from the longest note length to the shortest, so each dotted or triplet value sits
// between the plain lengths it falls between. Index 8 is "1/4", the default that InitSyncDivParam
// sets.
constexpr std::array<const char*, 22> kSyncDivTexts{"8/1",   "4/1",  "2/1",   "1/1",   "1/2.",  "1/2",  "1/4.", "1/2T",
                                                    "1/4",   "1/8.", "1/4T",  "1/8",   "1/16.", "1/8T", "1/16", "1/32.",
                                                    "1/16T", "1/32", "1/64.", "1/32T", "1/64",  "1/64T"};

// An FX Type parameter's value is the index into this list, 0 being "Off"; its default comes from
// the range table.
constexpr std::array<const char*, 16> kFxTypeTexts{"Off",         "Synth Chorus", "Studio Chorus", "Digital Chorus",
                                                   "Delay",       "Phaser",       "Flanger",       "EQ",
                                                   "Compressor",  "Distortion",   "Reverb",        "Pitch Chorus",
                                                   "Arpeggiator", "(reserved)",   "(reserved)",    "(reserved)"};

// Declarations aimed at an index the base did not create are dropped rather
// than written outside the parameter list.
template <class Declare> void WithParam(iplug::IPluginBase& plug, int index, Declare declare)
{
  if (IParam* param = plug.GetParam(index))
    declare(*param);
}

template <size_t N> std::vector<std::string> Texts(const std::array<const char*, N>& texts)
{
  std::vector<std::string> out;
  // Null entries are skipped rather than stored as empty strings, so a row with two texts yields a
  // two-value enumeration. A null in the middle of a list would shift the later texts down by one.
  for (const char* t : texts)
  {
    if (t)
      out.emplace_back(t);
  }
  return out;
}

// Enumerations take their default from the range table, whose value count
// matches the texts.
void InitEnumFromRange(iplug::IPluginBase& plug, int index, const char* name, const std::vector<std::string>& texts,
                       int flags, const char* group)
{
  // The range default is truncated to an int, so a stored default of 2.0 selects the third text.
  const int defaultValue = static_cast<int>(GetParamRange(index).defaultValue);
  WithParam(plug, index, [&](IParam& p) { p.InitEnum(name, defaultValue, texts, flags, group); });
}

void InitOnOff(iplug::IPluginBase& plug, int index, const char* name, const char* group)
{
  // Off is value 0 and On is value 1.
  InitEnumFromRange(plug, index, name, {"Off", "On"}, 0, group);
}

void InitGainFromRange(iplug::IPluginBase& plug, int index, const char* name, double defaultDb, const char* group)
{
  const ParamRange& r = GetParamRange(index);
  // Gains step by 0.5 dB and carry no flags. The default is passed in rather than read from r, so
  // that DeclareAllParams can override it for Master.
  WithParam(plug, index, [&](IParam& p) { p.InitGain(name, defaultDb, r.minimum, r.maximum, 0.5, 0, group); });
}

void DeclareBlockParam(iplug::IPluginBase& plug, int index, const BlockParamDecl& d, const std::string& name,
                       const std::string& group)
{
  // Enumeration is tested first, so an enumeration row's hasShape and unit are never read.
  if (d.kind == Kind::Enumeration)
    InitEnumFromRange(plug, index, name.c_str(), Texts(d.texts), d.flags, group.c_str());
  else if (d.hasShape)
    InitShapedParamFromRangeWithUnit(plug, index, name.c_str(), d.step, d.label, d.flags, group.c_str(),
                                     GetParamShape(d.shape), d.unit);
  else
    InitParamFromRange(plug, index, name.c_str(), d.step, d.label, d.flags, group.c_str());
}

void DeclarePatchParams(iplug::IPluginBase& plug, int firstIndex, const char* prefix)
{
  for (int k = 0; k < kNumPatchParams; ++k)
  {
    const BlockParamDecl& d = kPatchParams[static_cast<size_t>(k)];
    // An empty prefix keeps the bare name; JoinWithSpace would otherwise put a space in front of
    // it.
    const std::string name = prefix[0] ? JoinWithSpace(prefix, d.name) : std::string(d.name);
    // Both layers go into the group "Patch", and the row's section is not used here.
    DeclareBlockParam(plug, firstIndex + k, d, name, "Patch");
  }
}

void DeclareEffectParams(iplug::IPluginBase& plug)
{
  char name[64];
  for (int slot = 0; slot < kNumFxSlots; ++slot)
  {
    // Slots are numbered from 1 in names, values from 0: slot 0, value 3 is named "FX 1 P3".
    // snprintf cuts any name longer than the 64-byte buffer.
    std::snprintf(name, sizeof(name), "FX %d Type", slot + 1);
    InitEnumFromRange(plug, FxSlotTypeIndex(slot), name, Texts(kFxTypeTexts), 0, "Effects");
    for (int k = 0; k < kNumFxSlotValues; ++k)
    {
      std::snprintf(name, sizeof(name), "FX %d P%d", slot + 1, k);
      // Every effect value is a generic linear parameter with step 0.001; what it means for each
      // FX type is not declared here.
      InitParamFromRange(plug, FxSlotValueIndex(slot, k), name, 0.001, "", 0, "Effects");
    }
  }
}

void DeclareCcMapParams(iplug::IPluginBase& plug)
{
  char name[64];
  for (int i = 0; i < kNumSynthParams; ++i)
  {
    // If the synth parameter is missing, the name is left as "CC Map: " with nothing after it.
    const IParam* synthParam = plug.GetParam(i);
    std::snprintf(name, sizeof(name), "CC Map: %s", synthParam ? synthParam->GetName() : "");
    // One entry per synth parameter index, at CcMapIndex(i); step 1.0 keeps its values whole.
    InitParamFromRange(plug, CcMapIndex(i), name, 1.0, "", kCannotAutomate, "MIDI Learn");
  }
}
} // namespace

std::string JoinWithSpace(const std::string& first, const std::string& second)
{
  // The input is not checked: an empty first gives a leading space, which is why
  // DeclarePatchParams skips the join for the upper layer.
  return first + " " + second;
}

void InitParamFromRange(iplug::IPluginBase& plug, int index, const char* name, double step, const char* label,
                        int flags, const char* group)
{
  // Uses the linear shape and the custom unit; InitShapedParamFromRange likewise forwards with
  // only the unit filled in.
  InitShapedParamFromRangeWithUnit(plug, index, name, step, label, flags, group, IParam::ShapeLinear(),
                                   IParam::kUnitCustom);
}

void InitShapedParamFromRange(iplug::IPluginBase& plug, int index, const char* name, double step, const char* label,
                              int flags, const char* group, const IParam::Shape& shape)
{
  InitShapedParamFromRangeWithUnit(plug, index, name, step, label, flags, group, shape, IParam::kUnitCustom);
}

void InitShapedParamFromRangeWithUnit(iplug::IPluginBase& plug, int index, const char* name, double step,
                                      const char* label, int flags, const char* group, const IParam::Shape& shape,
                                      IParam::EParamUnit unit)
{
  const ParamRange& r = GetParamRange(index);
  // The default, minimum and maximum all come from the range table row for this index.
  WithParam(plug, index,
            [&](IParam& p)
            { p.InitDouble(name, r.defaultValue, r.minimum, r.maximum, step, label, flags, group, shape, unit); });
}

void InitSyncDivParam(iplug::IPluginBase& plug, int index, const char* name, const char* group)
{
  // The default of 8 ("1/4") is fixed here, not read from the range table as for the other
  // enumerations.
  WithParam(plug, index, [&](IParam& p) { p.InitEnum(name, 8, Texts(kSyncDivTexts), 0, group); });
}

void DeclareToneParams(iplug::IPluginBase& plug, int firstIndex, const char* prefix)
{
  for (int offset = 0; offset < kNumToneParams; ++offset)
  {
    const BlockParamDecl& d = kToneParams[static_cast<size_t>(offset)];
    // Both the name and the group get the prefix: the row VCF Cutoff in section VCF becomes "Upper
    // VCF Cutoff" in the group "Upper VCF".
    DeclareBlockParam(plug, firstIndex + offset, d, JoinWithSpace(prefix, d.name), JoinWithSpace(prefix, d.section));
  }
}

void DeclareAllParams(iplug::IPluginBase& plug, bool effectEdition)
{
  // Each call below names its own index, so reordering calls changes no index; only the CC map
  // entries at the end depend on the order. Master's default is the only thing the effect edition
  // changes.
  const double masterDefaultDb = effectEdition ? 0.0 : GetParamRange(kMaster).defaultValue;
  InitGainFromRange(plug, kMaster, "Master", masterDefaultDb, "");
  InitParamFromRange(plug, kTune, "Tune", 0.1, "cents", 0, "Master");
  InitParamFromRange(plug, kDynamicsSens, "Dynamics Sens", 0.001, "", 0, "Master");
  InitGainFromRange(plug, kPatchVolume, "Patch Volume", GetParamRange(kPatchVolume).defaultValue, "");
  InitEnumFromRange(plug, kStereo, "Stereo", {"Mix", "Separate"}, 0, "Patch");

  InitEnumFromRange(plug, kKeyMode, "Key Mode", {"Whole", "Split-2", "Split-1", "Dual"}, 0, "Patch");
  // A key number: set from the host or the page it is rounded to whole keys
  // (0.5 gives 64.5, stored as 65), though hosts see it as continuous.
  InitParamFromRange(plug, kSplitPoint, "Split Point", 1.0, "note", IParam::kFlagRoundToStep, "Patch");
  InitShapedParamFromRange(plug, kBalance, "Balance", 0.001, "", 0, "Patch", GetParamShape(ParamShapeId::Balance));
  // Upper copies keep the bare names, and lower copies get "Lower " in front, as in "Lower
  // Portamento".
  DeclarePatchParams(plug, kUpperPatch, "");
  DeclarePatchParams(plug, kLowerPatch, "Lower");

  InitOnOff(plug, kUpperLfoSync, "Upper LFO Sync", "Upper LFO");
  InitSyncDivParam(plug, kUpperLfoSyncDiv, "Upper LFO Sync Div", "Upper LFO");
  InitOnOff(plug, kLowerLfoSync, "Lower LFO Sync", "Lower LFO");
  InitSyncDivParam(plug, kLowerLfoSyncDiv, "Lower LFO Sync Div", "Lower LFO");
  InitOnOff(plug, kLfo2Sync, "LFO2 Sync", "Patch");
  InitSyncDivParam(plug, kLfo2SyncDiv, "LFO2 Sync Div", "Patch");
  InitOnOff(plug, kLowerLfo2Sync, "Lower LFO2 Sync", "Patch");
  InitSyncDivParam(plug, kLowerLfo2SyncDiv, "Lower LFO2 Sync Div", "Patch");

  InitEnumFromRange(plug, kOversampling, "Oversampling", {"Off", "2x", "4x"}, 0, "Settings");
  InitEnumFromRange(plug, kPolyphony, "Polyphony", {"8", "12", "16", "20", "24"}, 0, "Settings");
  DeclareEffectParams(plug);
  InitOnOff(plug, kFxChainLock, "FX Chain Lock", "Settings");
  char name[64];
  for (int slot = 0; slot < kNumFxSlots; ++slot)
  {
    std::snprintf(name, sizeof(name), "FX %d Bypass", slot + 1);
    // The bypass switches occupy kFxBypassBase onward, one per slot: slot 0 is "FX 1 Bypass".
    InitOnOff(plug, kFxBypassBase + slot, name, "Settings");
  }

  DeclareToneParams(plug, kUpperTone, "Upper");
  DeclareToneParams(plug, kLowerTone, "Lower");
  // Named after the synth parameters, so only once all of them are complete.
  DeclareCcMapParams(plug);
}

} // namespace odl
