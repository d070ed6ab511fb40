#pragma once
// Configuration of the plug-in object for each edition.

#include "platform/IPlugConfig.h"
#include "platform/IPlugConstants.h"

namespace odl
{

constexpr int kNumParams = 378;
constexpr int kMaxJSStringLength = 262144;
constexpr int kVersion = 0x00010010; // 1.0.16
constexpr int kLogicalEditorWidth = 1180;
constexpr int kLogicalEditorHeight = 760;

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

} // namespace odl
