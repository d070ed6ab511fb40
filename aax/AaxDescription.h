#pragma once
// The AAX description of an edition: the values a host reads before it makes
// any instance (names, category, I/O configurations, MIDI nodes, ids), filled
// into our own description interface (IAaxCollection). Runs on the host's
// thread of the registration call; nothing here is on the audio path.

#include <string>
#include <vector>

#include "aax/IAaxCollection.h"
#include "core/OndrelConfig.h"

namespace odl::aax
{

struct DescriptionValues
{
  const char* names;     // long and short name, one per line
  uint32_t category;     // 0x800: software instrument; 0: none
  const char* channelIO; // I/O configurations, e.g. "0-2"
  FourCC typeId;         // plug-in type id of the I/O configuration
  const char* effectId;  // the effect's identifier
  const char* manufacturerName;
  uint32_t packageVersion;
  const char* midiNodeName;
  bool usesHostMidi; // MIDI input and output nodes required
  FourCC manufacturerId;
  FourCC productId;
};

DescriptionValues DescriptionValuesFor(Edition edition);

// One I/O configuration: channel counts per input and output bus.
struct IOConfig
{
  std::vector<int> inputBuses;
  std::vector<int> outputBuses;
};

// Parses "in-out" configurations separated by blanks; buses within one side
// are separated by '.' ("2-2.2": a stereo input, two stereo outputs). Also
// reports the largest number of output buses. False on malformed text.
bool ParseIOConfigs(const char* text, std::vector<IOConfig>& configs, int& maxOutputBuses);

// The name text split at each line feed (a text without one is one name).
std::vector<std::string> SplitNames(const std::string& text);

// Fills one setup record: stem formats from the configuration's buses (the
// input falls back to output bus 0 when the inputs add up to no channel),
// auxiliary outputs "Output 2" on, MIDI nodes, transport, bypass, ids and
// latency.
void FillAaxSetupInfo(int configIndex, const IOConfig& config, FourCC typeId, PlugInSetup& setup,
                      const DescriptionValues& values);

// Describes the edition into the collection. Without a descriptor it returns
// kErrorNullObject and adds nothing; otherwise the or-ed result codes of all
// steps, and the effect is added only when none failed.
Result DescribeAaxEffect(IAaxCollection* collection, Edition edition, CreateProc effectParameters,
                         CreateProc effectGui);

} // namespace odl::aax
