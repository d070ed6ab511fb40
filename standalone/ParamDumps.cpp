/*
 * Writes the plug-in's parameter model as JSON text. Both files are assembled in a string stream
 * from NParams and GetParam and then replaced as a whole through WriteFile. RunFromEnvironment
 * reads the two variables and writes each file that is named, turning any failure into exit code
 * 1.
 */
#include "standalone/ParamDumps.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace odl::app
{

namespace
{
// With 21 samples the positions are k / 20: 0, 0.05, 0.1 and so on up to 1.
constexpr int kSamples = 21;

// Shortest text that reads back as the same double (17 significant digits
// at most), C locale; integers without a decimal point.
std::string Number(double v)
{
  // 64 bytes hold 17 digits plus a sign, a point and an exponent.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::general, 17);
  return std::string(buf, r.ptr);
}

std::string Name(const iplug::IParam& p)
{
  // Dumping the name as JSON gives a quoted and escaped string; invalid UTF-8 bytes are replaced
  // instead of throwing.
  return nlohmann::json(p.GetName()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Writes through a temporary file renamed over the target.
bool WriteFile(const std::string& path, const std::string& text)
{
  // The temporary file sits next to the target, so the rename stays within one directory.
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out)
      return false;
    out << text;
    out.flush();
    // A failed write is caught after the flush, before the rename, so the target is never replaced
    // by a partial file.
    if (!out)
    {
      std::remove(tmp.c_str());
      return false;
    }
  }
  // On failure the target keeps its old content and the temporary file is removed.
  if (std::rename(tmp.c_str(), path.c_str()) != 0)
  {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}
} // namespace

bool ParamDumps::WriteSchema(const iplug::IPluginBase& plugin, const std::string& path)
{
  std::ostringstream o;
  o << "[\n";
  const int n = plugin.NParams();
  for (int i = 0; i < n; ++i)
  {
    const iplug::IParam& p = *plugin.GetParam(i);
    // Any type other than bool, int or enum is written as float.
    const char* type = "float";
    if (p.Type() == iplug::IParam::kTypeBool)
      type = "bool";
    else if (p.Type() == iplug::IParam::kTypeInt)
      type = "int";
    else if (p.Type() == iplug::IParam::kTypeEnum)
      type = "enum";
    // Each parameter takes one line, and every entry but the last ends in a comma, so the array
    // stays valid JSON.
    o << "  {\"id\": " << i << ", \"name\": " << Name(p) << ", \"type\": \"" << type
      << "\", \"min\": " << iplug::FormatDoubleC(p.GetMin(), 6) << ", \"max\": " << iplug::FormatDoubleC(p.GetMax(), 6)
      << ", \"default\": " << iplug::FormatDoubleC(p.GetDefault(), 6)
      << ", \"display_type\": " << static_cast<int>(p.DisplayType()) << ", \"rate\": \"control\""
      << ", \"default_normalized\": " << Number(p.GetDefault(true)) << "}" << (i + 1 < n ? ",\n" : "\n");
  }
  o << "]\n";
  return WriteFile(path, o.str());
}

bool ParamDumps::WriteCurves(const iplug::IPluginBase& plugin, const std::string& path)
{
  std::ostringstream o;
  o << "{\n  \"samples_per_param\": " << kSamples << ",\n  \"norm_values\": [";
  // The positions are written once at the top; each parameter's "real" array lists its values in
  // the same order, for example index 3 is position 0.15.
  for (int k = 0; k < kSamples; ++k)
    o << (k ? ", " : "") << Number(static_cast<double>(k) / 20.0);
  o << "],\n  \"params\": [\n";
  const int n = plugin.NParams();
  for (int i = 0; i < n; ++i)
  {
    const iplug::IParam& p = *plugin.GetParam(i);
    o << "    {\"id\": " << i << ", \"name\": " << Name(p) << ", \"min\": " << Number(p.GetMin())
      << ", \"max\": " << Number(p.GetMax()) << ", \"default\": " << Number(p.GetDefault()) << ", \"real\": [";
    for (int k = 0; k < kSamples; ++k)
      // Through the shape, rounded to the step when stepped, clamped.
      o << (k ? ", " : "") << Number(p.FromNormalized(static_cast<double>(k) / 20.0));
    o << "]}" << (i + 1 < n ? ",\n" : "\n");
  }
  o << "  ]\n}\n";
  return WriteFile(path, o.str());
}

bool ParamDumps::Requested()
{
  const char* schema = std::getenv("ODL_DUMP_SCHEMA_PATH");
  const char* curves = std::getenv("ODL_DUMP_CURVES_PATH");
  // A variable set to an empty string counts as unset.
  return (schema && *schema) || (curves && *curves);
}

std::optional<int> ParamDumps::RunFromEnvironment(const iplug::IPluginBase& plugin)
{
  const char* schema = std::getenv("ODL_DUMP_SCHEMA_PATH");
  const char* curves = std::getenv("ODL_DUMP_CURVES_PATH");
  const bool wantSchema = schema && *schema;
  const bool wantCurves = curves && *curves;
  if (!wantSchema && !wantCurves)
    return std::nullopt;
  int code = 0;
  // The curves file is still tried when the schema fails; either failure makes the code 1.
  if (wantSchema && !WriteSchema(plugin, schema))
  {
    std::fprintf(stderr, "Ondrel: could not write the parameter schema to %s\n", schema);
    code = 1;
  }
  if (wantCurves && !WriteCurves(plugin, curves))
  {
    std::fprintf(stderr, "Ondrel: could not write the parameter curves to %s\n", curves);
    code = 1;
  }
  return code;
}

} // namespace odl::app
