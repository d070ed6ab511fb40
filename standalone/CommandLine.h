#pragma once
// CommandLine: the standalone program's options. "--screenshot PATH" writes
// a picture of the window half a second after it shows and ends the program;
// "--no-io" starts without opening any audio or MIDI device (a screenshot
// run implies it). Other arguments are ignored; "--screenshot" as the last
// argument sets nothing.

#include <string>
#include <vector>

namespace odl::app
{

struct CommandLine
{
  std::string screenshotPath;
  bool noIo = false;

  static CommandLine Parse(const std::vector<std::string>& args);
  static CommandLine Parse(int argc, char** argv);
};

} // namespace odl::app
