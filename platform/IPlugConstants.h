#pragma once
// Basic constants and types shared by the plug-in framework layer.

#include <cstdint>

namespace iplug
{
// The audio path works in double precision.
using sample = double;

// The lowest sample rate the plug-ins render at. Parts of the engine work at
// fixed frequencies: the output's DC blocker has its pole at
// 1 - 2 pi x 18 Hz / rate, which leaves the unit circle below about 56.5 Hz
// (and turns into a high-frequency boost below 113 Hz), and the layers' tone
// filters sit at up to 14.7 kHz. 1000 Hz keeps every such part far from
// that, below every audio interface's rates and below the lowest rate
// Steinberg's validator tries (1234.5678 Hz).
constexpr double kMinSampleRate = 1000.0;

constexpr int kNoParameter = -1;
constexpr int kNoTag = -1;

// Who caused a parameter change.
enum EParamSource
{
  kReset = 0,
  kHost,
  kPresetRecall,
  kUI,
  kDelegate,
  kRecompile,
  kUnknown,
  kNumParamSources
};

// The host that loaded the plug-in, when it can be told.
enum EHost
{
  kHostUninit = -1,
  kHostUnknown = 0,
  kHostReaper,
  kHostProTools,
  kHostCubase,
  kHostNuendo,
  kHostAbletonLive,
  kHostBitwig,
  kHostArdour,
  kHostStandalone,
  kHostCarla,
  kHostTestHost
};

// Plug-in types as the configuration gives them.
enum EPlugType
{
  kEffect = 0,
  kInstrument = 1,
  kMIDIEffect = 2
};

// Four characters packed into a 32-bit word, first character highest.
constexpr int32_t MakeFourCC(char a, char b, char c, char d)
{
  return static_cast<int32_t>(
      (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
      (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(d)));
}

} // namespace iplug
