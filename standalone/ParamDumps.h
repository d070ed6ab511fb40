#pragma once
// ParamDumps: the parameter model written out for checks of the editor page.
// ODL_DUMP_SCHEMA_PATH names a file for every parameter's description (a JSON
// array, one object per line); ODL_DUMP_CURVES_PATH a file with each
// parameter's plain value at 21 evenly spaced normalized positions. The
// program writes the files named and ends without opening a window.

#include <optional>
#include <string>

#include "platform/IPlugAPIBase.h"

namespace odl::app
{

class ParamDumps
{
public:
  static bool WriteSchema(const iplug::IPluginBase& plugin, const std::string& path);
  static bool WriteCurves(const iplug::IPluginBase& plugin, const std::string& path);
  // With neither variable set: nothing (empty). Otherwise writes what they
  // name and returns the exit code: 0 when every file was written, 1 (with a
  // line on stderr) when one could not be.
  // Either variable is set (and not empty).
  static bool Requested();
  static std::optional<int> RunFromEnvironment(const iplug::IPluginBase& plugin);
};

} // namespace odl::app
