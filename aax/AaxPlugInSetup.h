#pragma once
// The plug-in setup record of one I/O configuration, with the small value
// types of our AAX description interface: four-character codes, result codes
// and stem formats. There is no AAX SDK on this platform; these types carry
// what the description code decides, so that it can be built and read back.
// Plain data, any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace odl::aax
{

using FourCC = uint32_t;

constexpr FourCC MakeFourCC(char a, char b, char c, char d)
{
  return (static_cast<FourCC>(static_cast<unsigned char>(a)) << 24) |
         (static_cast<FourCC>(static_cast<unsigned char>(b)) << 16) |
         (static_cast<FourCC>(static_cast<unsigned char>(c)) << 8) | static_cast<FourCC>(static_cast<unsigned char>(d));
}

// Result codes: 0 is success; failures are negative and are or-ed together
// when several steps report.
using Result = int32_t;
constexpr Result kSuccess = 0;
constexpr Result kErrorNullObject = -20004;
constexpr Result kErrorInvalidArgument = -20001;

enum class StemFormat : int32_t
{
  None = 0,
  Mono = 1,
  Stereo = 2
};

// The stem format of a bus with this many channels (none for 0 or more than 2).
StemFormat StemFormatForChannels(int channels);

struct AuxOutputStem
{
  std::string name;
  StemFormat format = StemFormat::None;
};

// What a host needs to know about one I/O configuration. The defaults are the
// record's own; the description code sets the rest.
struct PlugInSetup
{
  StemFormat inputStemFormat = StemFormat::None;
  StemFormat outputStemFormat = StemFormat::None;
  std::vector<AuxOutputStem> auxOutputStems;

  bool needsInputMidi = false;
  std::string inputMidiNodeName = "";
  uint32_t inputMidiChannelMask = 0;
  bool needsOutputMidi = false;
  std::string outputMidiNodeName = "";
  uint32_t outputMidiChannelMask = 0;
  bool needsGlobalMidi = false;
  std::string globalMidiNodeName = "GlobalMIDI";
  uint32_t globalMidiEventMask = 0xFFFF;

  bool needsTransport = false;
  bool canBypass = false;
  int32_t meterCount = 0;
  bool hasSideChainInput = false;
  bool useHostGeneratedGui = false;
  bool allowMultiMono = true;

  FourCC manufacturerId = 0;
  FourCC productId = 0;
  FourCC plugInId = 0;
  FourCC audioSuiteId = MakeFourCC('n', 'o', 'n', 'e');
  int32_t latency = 0;
};

} // namespace odl::aax
