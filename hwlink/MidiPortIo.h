#pragma once
// MidiPortIo: the program's own MIDI input and output to the MKS-80, opened
// by port name through a MidiBackend (RtMidi on the ALSA sequencer in the
// program). The receive path polls the input at the idle tick; the senders
// prefer the output while it is open.
//
// Port names: the sequencer names a port "client:port" followed by a blank
// and its address ("UM-ONE:UM-ONE MIDI 1 24:0"); the address changes when a
// device is plugged in again, so a saved name that is no longer present is
// looked for without its address, then by its base name (without a trailing
// number), as long as exactly one port matches. Ports of our own client
// ("Ondrel:...", this or another instance's) are never listed or opened:
// connecting to them would loop the program's output into its input.
//
// Every back-end call is guarded; failures are logged (poll and send
// failures once per opened port) and become "closed", false or an empty
// list, never an exception. UI thread only, except the name getters.

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hwlink/DirectMidiPort.h"
#include "hwlink/MidiBackend.h"

namespace odl::hwlink
{

class MidiPortIo : public DirectMidiPort
{
public:
  static constexpr const char* kClientName = "Ondrel";
  static constexpr unsigned kInputQueueLimit = 100;

  // Receives every log line as a printf format and its arguments.
  using LogSink = void (*)(const char* format, va_list args);

  // Creates the input and then the output object; a failure is logged and
  // leaves that direction unavailable (every open of it is skipped).
  MidiPortIo(MidiBackend& backend, LogSink log);
  ~MidiPortIo() override;
  MidiPortIo(const MidiPortIo&) = delete;
  MidiPortIo& operator=(const MidiPortIo&) = delete;

  // True when the port is open under its actual name afterwards. An empty
  // name closes the port; the same name as the open port changes nothing;
  // any other name closes the port first.
  bool OpenInput(const std::string& name);
  bool OpenOutput(const std::string& name);
  void CloseInput();
  void CloseOutput();

  bool IsInputOpen() const override;
  bool IsOutputOpen() const override;
  bool InputAvailable() const { return mIn.object != nullptr; }
  bool OutputAvailable() const { return mOut.object != nullptr; }

  // Names of the system's ports, in port order, without our own.
  std::vector<std::string> ListInputs();
  std::vector<std::string> ListOutputs();

  bool Poll(std::vector<uint8_t>& message) override;
  bool Send(const uint8_t* data, int32_t size) override;

  // The open ports' actual names, empty when closed. Any thread.
  std::string InputName() const;
  std::string OutputName() const;

  // The number of the port named `name` (see above), -1 when there is no
  // such port or no unique match.
  int32_t FindPort(MidiBackend::Port& port, const std::string& name);

  // The name without its sequencer address (" 24:0") when it has one.
  static std::string WithoutSequencerAddress(const std::string& name);
  // The name without its sequencer address and then without a trailing
  // blank-separated number: "Interface 2" -> "Interface".
  static std::string MidiPortBaseName(const std::string& name);
  // A port of a client named like ours.
  static bool IsOwnPort(const std::string& name);

private:
  struct Side
  {
    std::unique_ptr<MidiBackend::Port> object;
    std::string name;
    bool failLogged = false;
    bool input = true;
  };

  bool Open(Side& side, const std::string& name);
  void Close(Side& side);
  bool IsOpen(const Side& side) const;
  std::vector<std::string> List(Side& side);
  void SetName(Side& side, const std::string& name);
  void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  LogSink mLog;
  Side mIn;
  Side mOut;
  mutable std::mutex mNameMutex; // the two names, read by the host's state thread
};

} // namespace odl::hwlink
