#pragma once
// Vst3ParamLayout: how the plug-in's parameters look to a VST3 host.
//
// Ids 0..NParams()-1 are the plug-in's own parameters, in index order. After
// them come the bypass switch and the hidden parameters through which hosts
// deliver MIDI controllers, pitch bend and channel pressure (IMidiMapping):
// one per MIDI channel and controller number 0..129, read-only and hidden from
// the user's list. Each distinct parameter group becomes a unit; parameters
// without a group, the bypass and the MIDI parameters belong to the root unit.
//
// Built once from the plug-in's parameter list (UI thread); afterwards read
// only, from any thread.

#include <string>
#include <vector>

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstunits.h"

namespace iplug
{

class IPluginBase;

class Vst3ParamLayout
{
public:
  static constexpr Steinberg::Vst::ParamID kBypassParamId = 0x62706173; // 'bpas'
  static constexpr Steinberg::Vst::ParamID kMidiParamIdBase = 0x10000;
  static constexpr int kMidiChannels = 16;
  static constexpr int kMidiControllers = Steinberg::Vst::kCountCtrlNumber; // 128 CCs, aftertouch, pitch bend

  explicit Vst3ParamLayout(const IPluginBase& plug);

  // Everything the host lists: the plug-in's parameters, the bypass and the
  // hidden MIDI parameters.
  int NHostParams() const { return mNPlugParams + 1 + kMidiChannels * kMidiControllers; }

  bool IsPlugParam(Steinberg::Vst::ParamID id) const { return id < static_cast<Steinberg::Vst::ParamID>(mNPlugParams); }
  static bool IsBypass(Steinberg::Vst::ParamID id) { return id == kBypassParamId; }
  // True for a hidden MIDI parameter; gives its channel and controller number.
  static bool DecodeMidiParam(Steinberg::Vst::ParamID id, int& channel, int& controller);
  static Steinberg::Vst::ParamID MidiParamId(int channel, int controller);
  // The value a hidden MIDI parameter reads (and its default), whatever
  // messages went through it: a value that no host derives from a MIDI
  // message, next to the one the processor starts from, and one a float
  // holds exactly. Pitch bend 0.5 + 2^-16 (just above the centre, 8192),
  // volume (controller 7) 1 - 129 / 65536 (just below full), every other
  // controller and the channel pressure 129 / 65536 (just above 0). A host
  // that hands back what it read (after a restore, on reopening a project,
  // in single precision too) sends no message.
  static double MidiParamResting(int controller);
  // Whether a value a host sends for the parameter is its resting value (as
  // a host that keeps it in single precision gives it back).
  static bool IsMidiParamResting(int controller, double value);

  // The id listed at a host index, or false outside 0..NHostParams()-1.
  bool IdAtIndex(int index, Steinberg::Vst::ParamID& id) const;
  // Fills the host's description of a parameter; false for an unknown id.
  bool FillInfo(Steinberg::Vst::ParamID id, Steinberg::Vst::ParameterInfo& info) const;

  // Units: the root unit and one per distinct group, in order of appearance.
  int NUnits() const { return static_cast<int>(mUnitNames.size()) + 1; }
  // Name of unit id 1..NUnits()-1 (unit id 0 is the root unit).
  const std::string& UnitName(int unitId) const { return mUnitNames[static_cast<size_t>(unitId - 1)]; }
  Steinberg::Vst::UnitID UnitOf(int paramIdx) const;

private:
  const IPluginBase& mPlug;
  int mNPlugParams;
  std::vector<std::string> mUnitNames;
  std::vector<Steinberg::Vst::UnitID> mUnitOfParam;
};

} // namespace iplug
