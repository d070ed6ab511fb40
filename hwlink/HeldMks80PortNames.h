#pragma once
// HeldMks80PortNames: the names of the MIDI ports that a MidiPortIo of this
// process holds open for the MKS-80 link, so that the standalone program can
// explain why it cannot open one of them. With several instances it holds
// what the last one to open or close a port wrote. Any thread.

#include <mutex>
#include <string>

namespace odl::hwlink
{

class HeldMks80PortNames
{
public:
  static void SetInput(const std::string& name);
  static void SetOutput(const std::string& name);
  static std::string Input();
  static std::string Output();

private:
  static std::mutex& Mutex();
  static std::string& InputName();
  static std::string& OutputName();
};

} // namespace odl::hwlink
