#pragma once
// The configuration a plug-in hands to its platform base, and the instance
// information a format wrapper passes to the plug-in's constructor.

#include <cstdint>

namespace iplug
{

struct Config
{
  int nParams = 0;
  int nPresets = 1;
  const char* channelIOStr = "0-2";
  const char* pluginName = "";
  const char* productName = "";
  const char* mfrName = "";
  int vendorVersion = 0; // major << 16 | minor << 8 | bugfix
  int uniqueID = 0;
  int mfrID = 0;
  int latency = 0;
  bool plugDoesMidiIn = false;
  bool plugDoesMidiOut = false;
  bool plugDoesMPE = false;
  bool plugDoesChunks = false;
  int plugType = 0; // EPlugType
  bool plugHasUI = false;
  int plugWidth = 0;
  int plugHeight = 0;
  int plugMinWidth = 0;
  int plugMaxWidth = 0;
  int plugMinHeight = 0;
  int plugMaxHeight = 0;
  bool plugHostResize = false;
};

// What the format wrapper knows about the new instance. For VST3 the context is
// the host context passed to the factory (may be null).
struct InstanceInfo
{
  void* hostContext = nullptr;
};

} // namespace iplug
