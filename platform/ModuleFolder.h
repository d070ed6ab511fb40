#pragma once
// The folder of the shared library (or program) that holds the plug-in's
// code: for the VST3 module, Ondrel.vst3/Contents/x86_64-linux. Empty when
// the loader cannot tell.

#include <string>

namespace iplug
{

std::string ModuleFolder();

} // namespace iplug
