#pragma once
// Configuration of the plug-in object for each edition.

#include <cstddef>

#include "platform/IPlugConfig.h"
#include "platform/IPlugConstants.h"

namespace odl
{

constexpr int kNumParams = 378;
constexpr int kMaxJSStringLength = 262144;
// The largest dump file (a MIDI or System Exclusive file) the page is handed:
// the reply carries it Base64-encoded twice (in its "data", then the whole
// message), 16/9 of its size, in one script call. Dump files are written
// with the same limit, so each can be loaded back.
constexpr size_t kMaxDumpFileBytes = static_cast<size_t>(kMaxJSStringLength) * 9 / 16;
constexpr int kVersion = 0x00010010; // 1.0.16
constexpr int kLogicalEditorWidth = 1180;
constexpr int kLogicalEditorHeight = 760;
// The effect edition's editor has one size only (logical pixels).
constexpr int kFxEditorWidth = 900;
constexpr int kFxEditorHeight = 200;

enum class Edition
{
  Instrument,
  Effect
};

inline iplug::Config MakeInstrumentConfig()
{
  iplug::Config c;
  c.nParams = kNumParams;
  c.nPresets = 1;
  c.channelIOStr = "0-2";
  c.pluginName = "Ondrel";
  c.productName = "Ondrel";
  c.mfrName = "Pellworth";
  c.vendorVersion = kVersion;
  c.uniqueID = iplug::MakeFourCC('O', 'D', 'L', '0');
  c.mfrID = iplug::MakeFourCC('P', 'w', 't', 'h');
  c.latency = 0;
  c.plugDoesMidiIn = true;
  c.plugDoesMidiOut = true;
  c.plugDoesMPE = false;
  c.plugDoesChunks = false;
  c.plugType = iplug::kInstrument;
  c.plugHasUI = true;
  c.plugWidth = 1180;
  c.plugHeight = 760;
  c.plugMinWidth = 910;
  c.plugMinHeight = 650;
  c.plugMaxWidth = 100000;
  c.plugMaxHeight = 100000;
  c.plugHostResize = true;
  return c;
}

// The effect edition: the same parameters and editor page as a stereo effect
// without host MIDI ports, with a fixed editor.
inline iplug::Config MakeEffectConfig()
{
  iplug::Config c = MakeInstrumentConfig();
  c.channelIOStr = "2-2";
  c.pluginName = "Ondrel FX";
  c.productName = "Ondrel FX";
  c.uniqueID = iplug::MakeFourCC('O', 'D', 'f', 'x');
  c.plugDoesMidiIn = false;
  c.plugDoesMidiOut = false;
  c.plugType = iplug::kEffect;
  c.plugWidth = kFxEditorWidth;
  c.plugHeight = kFxEditorHeight;
  c.plugMinWidth = kFxEditorWidth;
  c.plugMinHeight = kFxEditorHeight;
  c.plugMaxWidth = kFxEditorWidth;
  c.plugMaxHeight = kFxEditorHeight;
  return c;
}

inline iplug::Config MakeConfig(Edition edition)
{
  return edition == Edition::Effect ? MakeEffectConfig() : MakeInstrumentConfig();
}

// What the constructor does beyond the configuration. The effect edition
// applies no default MIDI map and never reads, polls or saves the editor's
// window state.
inline bool AppliesDefaultMidiMap(Edition edition)
{
  return edition == Edition::Instrument;
}

inline bool KeepsWindowState(Edition edition)
{
  return edition == Edition::Instrument;
}

} // namespace odl
