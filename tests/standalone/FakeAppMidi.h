#pragma once
// FakeAppMidi: a scripted MIDI system for the standalone host's tests. Ports
// are names; a port can refuse to open (as one another program holds) and
// creating objects can fail (no sequencer). Every open and close is counted
// per port name, and Fire delivers a message to every open input from the
// caller's thread, as the MIDI system's threads would.

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "standalone/AppMidi.h"

namespace odl::test
{

class FakeAppMidi : public app::AppMidiSystem
{
public:
  std::vector<std::string> inPorts, outPorts;
  std::set<std::string> refused;
  bool createFails = false;

  std::unique_ptr<app::AppMidiIn> CreateInput(const std::string& client, unsigned queueLimit) override;
  std::unique_ptr<app::AppMidiOut> CreateOutput(const std::string& client) override;

  // Delivers to every open input with a callback; returns how many got it.
  int Fire(const std::vector<uint8_t>& message);

  int Opens(const std::string& name) const;
  int Closes(const std::string& name) const;
  std::vector<std::vector<uint8_t>> Sent() const;

  // Used by the fake ports.
  struct Input;
  void Register(Input* in);
  void Unregister(Input* in);
  void CountOpen(const std::string& name);
  void CountClose(const std::string& name);
  void RecordSend(const uint8_t* data, size_t size);

private:
  mutable std::mutex mMutex;
  std::set<Input*> mOpenInputs;
  std::map<std::string, int> mOpens, mCloses;
  std::vector<std::vector<uint8_t>> mSent;
};

} // namespace odl::test
