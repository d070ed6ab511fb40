/*
 * Turns the argument list into a CommandLine, ignoring arguments it does not know.
 */
#include "standalone/CommandLine.h"

namespace odl::app
{

CommandLine CommandLine::Parse(const std::vector<std::string>& args)
{
  CommandLine c;
  for (size_t i = 0; i < args.size(); ++i)
  {
    if (args[i] == "--screenshot")
    {
      if (i + 1 < args.size())
        c.screenshotPath = args[++i];
    }
    else if (args[i] == "--no-io")
      c.noIo = true;
  }
  // A screenshot run never opens devices.
  if (!c.screenshotPath.empty())
    c.noIo = true;
  return c;
}

CommandLine CommandLine::Parse(int argc, char** argv)
{
  std::vector<std::string> args;
  // argv[0] is skipped; a null entry becomes an empty string.
  for (int i = 1; i < argc; ++i)
    args.emplace_back(argv[i] ? argv[i] : "");
  return Parse(args);
}

} // namespace odl::app
