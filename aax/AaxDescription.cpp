/*
 * Turns an edition's fixed values into the description a host reads: the channel-I/O text is
 * parsed into per-bus channel counts, and each configuration becomes a setup record.
 * DescribeAaxEffect then makes the descriptor and collection calls in order, or-ing every step's
 * result so that a failed step does not stop the later ones.
 */
#include "aax/AaxDescription.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "core/Logger.h"

namespace odl::aax
{

namespace
{
// Each failing step is reported, as the platform's assertion does.
Result Check(Result result, const char* step)
{
  // Only failures are logged; the code comes back unchanged for the caller to or in.
  if (result != kSuccess)
    ODL_LOG("DescribeAaxEffect: err == AAX_SUCCESS failed in %s (%d)", step, static_cast<int>(result));
  return result;
}

// Each dot-separated part must be one or two digits: "2.2" gives {2, 2}, while "", "2." or "100"
// fail, leaving in buses the parts read before the bad one.
bool ParseBuses(const std::string& text, std::vector<int>& buses)
{
  buses.clear();
  size_t start = 0;
  for (;;)
  {
    const size_t dot = text.find('.', start);
    const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (part.empty() || part.size() > 2 || part.find_first_not_of("0123456789") != std::string::npos)
      return false;
    buses.push_back(std::atoi(part.c_str()));
    if (dot == std::string::npos)
      return true;
    start = dot + 1;
  }
}

int TotalChannels(const std::vector<int>& buses)
{
  int n = 0;
  for (int b : buses)
    n += b;
  return n;
}
} // namespace

DescriptionValues DescriptionValuesFor(Edition edition)
{
  const iplug::Config config = MakeConfig(edition);
  // The effect edition has category 0 and no host MIDI; the instrument uses 0x800 and requires
  // MIDI nodes.
  if (edition == Edition::Effect)
    return {"Ondrel FX\nODFX",
            0,
            config.channelIOStr,
            MakeFourCC('O', 'D', 'F', 'X'),
            "com.pellworth.aax.Ondrel-FX",
            config.mfrName,
            static_cast<uint32_t>(config.vendorVersion),
            "Ondrel FX Midi",
            false,
            static_cast<FourCC>(config.mfrID),
            static_cast<FourCC>(config.uniqueID)};
  return {"Ondrel\nODL",
          0x800,
          config.channelIOStr,
          MakeFourCC('O', 'D', 'L', 'I'),
          "com.pellworth.aax.Ondrel",
          config.mfrName,
          static_cast<uint32_t>(config.vendorVersion),
          "Ondrel Midi",
          true,
          static_cast<FourCC>(config.mfrID),
          static_cast<FourCC>(config.uniqueID)};
}

bool ParseIOConfigs(const char* text, std::vector<IOConfig>& configs, int& maxOutputBuses)
{
  configs.clear();
  maxOutputBuses = 0;
  // Null text gives false; text with no items also gives false, because an empty list is rejected
  // at the end.
  if (!text)
    return false;
  std::stringstream in(text);
  std::string item;
  // Items are split at whitespace: "1-1 2-2.2" gives two configurations and maxOutputBuses 2.
  while (in >> item)
  {
    const size_t dash = item.find('-');
    if (dash == std::string::npos)
      return false;
    IOConfig config;
    if (!ParseBuses(item.substr(0, dash), config.inputBuses) || !ParseBuses(item.substr(dash + 1), config.outputBuses))
      return false;
    maxOutputBuses = std::max(maxOutputBuses, static_cast<int>(config.outputBuses.size()));
    configs.push_back(std::move(config));
  }
  return !configs.empty();
}

// A trailing line feed adds an empty last name; "Ondrel\nODL" gives two names.
std::vector<std::string> SplitNames(const std::string& text)
{
  std::vector<std::string> names;
  size_t start = 0;
  for (;;)
  {
    const size_t lf = text.find('\n', start);
    names.push_back(text.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
    if (lf == std::string::npos)
      return names;
    start = lf + 1;
  }
}

void FillAaxSetupInfo(int configIndex, const IOConfig& config, FourCC typeId, PlugInSetup& setup,
                      const DescriptionValues& values)
{
  (void)configIndex;
  const int out0 = config.outputBuses.empty() ? 0 : config.outputBuses[0];
  const int in0 = config.inputBuses.empty() ? 0 : config.inputBuses[0];
  // Inputs that add up to no channels, as in "0-2", take output bus 0's format, here stereo,
  // instead of none.
  setup.inputStemFormat = StemFormatForChannels(TotalChannels(config.inputBuses) > 0 ? in0 : out0);
  setup.outputStemFormat = StemFormatForChannels(out0);
  setup.auxOutputStems.clear();
  // Each output bus from the second on becomes an auxiliary stem: "2-2.1" gives a mono "Output 2".
  for (size_t b = 1; b < config.outputBuses.size(); ++b)
    setup.auxOutputStems.push_back({"Output " + std::to_string(b + 1), StemFormatForChannels(config.outputBuses[b])});

  setup.inputMidiNodeName = values.midiNodeName;
  // Input and output nodes are required only with host MIDI, both on channel mask 0x0001.
  if (values.usesHostMidi)
  {
    setup.needsInputMidi = true;
    setup.inputMidiChannelMask = 0x0001;
    setup.needsOutputMidi = true;
    setup.outputMidiNodeName = values.midiNodeName;
    setup.outputMidiChannelMask = 0x0001;
  }
  setup.needsTransport = true;
  setup.canBypass = true;
  setup.manufacturerId = values.manufacturerId;
  setup.productId = values.productId;
  setup.plugInId = typeId;
  setup.latency = 0;
}

Result DescribeAaxEffect(IAaxCollection* collection, Edition edition, CreateProc effectParameters, CreateProc effectGui)
{
  if (!collection)
    return kErrorNullObject;
  IAaxEffectDescriptor* descriptor = collection->NewDescriptor();
  if (!descriptor)
    return kErrorNullObject;
  const DescriptionValues values = DescriptionValuesFor(edition);
  // Failure codes are negative, so or-ing keeps the result nonzero once any step fails.
  Result err = kSuccess;

  for (const std::string& name : SplitNames(values.names))
  {
    err |= Check(descriptor->AddName(name.c_str()), "AddName");
    err |= Check(collection->AddPackageName(name.c_str()), "AddPackageName");
  }
  err |= Check(descriptor->AddCategory(values.category), "AddCategory");

  std::vector<IOConfig> configs;
  int maxOutputBuses = 0;
  // A parse failure is recorded, yet the configurations parsed before it are still described.
  if (!ParseIOConfigs(values.channelIO, configs, maxOutputBuses))
    err |= Check(kErrorInvalidArgument, "ParseIOConfigs");
  // A list with several output buses is described once, with its
  // auxiliary outputs; otherwise every configuration on its own.
  const size_t described = maxOutputBuses >= 2 ? std::min<size_t>(configs.size(), 1) : configs.size();
  // "2-2.2 2-2" has maxOutputBuses 2, so only its first configuration is described; an empty list
  // describes none.
  for (size_t i = 0; i < described; ++i)
  {
    PlugInSetup setup;
    FillAaxSetupInfo(static_cast<int>(i), configs[i], values.typeId, setup, values);
    err |= Check(descriptor->DescribeSetup(setup), "DescribeSetup");
  }

  err |= Check(descriptor->AddProcPtr(ProcKind::EffectParameters, effectParameters), "AddProcPtr(parameters)");
  err |= Check(descriptor->AddProcPtr(ProcKind::EffectGui, effectGui), "AddProcPtr(GUI)");

  // The maker name and package version are set even when the effect was not added.
  if (err == kSuccess)
    err |= Check(collection->AddEffect(values.effectId, descriptor), "AddEffect");
  err |= Check(collection->SetManufacturerName(values.manufacturerName), "SetManufacturerName");
  err |= Check(collection->SetPackageVersion(values.packageVersion), "SetPackageVersion");
  return err;
}

} // namespace odl::aax
