#pragma once
// FakeMidiBackend: a scripted MIDI system for tests of the direct ports. It
// holds named input and output ports (the names the sequencer would give),
// records what is opened and sent, queues what arrives, and fails on demand
// the way RtMidi does (creation, listing, open, poll, send, close). Inputs
// with a callback get what Fire delivers, from the caller's thread, as the
// system's input threads would; Fire, the port counts by name and SentCopy
// may be used from any thread, everything else from the test's thread.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hwlink/MidiBackend.h"

namespace odl::test
{

struct FakeMidiSystem
{
  enum class Failure
  {
    kNone,
    kError,  // a std::exception with a text
    kUnknown // something that is not a std::exception
  };

  std::vector<std::string> inputs;  // ports the program can read (devices' outputs)
  std::vector<std::string> outputs; // ports the program can write
  Failure createInput = Failure::kNone;
  Failure createOutput = Failure::kNone;
  bool failListing = false;
  std::set<std::string> busy; // opening one of these fails as a port in use
  Failure poll = Failure::kNone;
  Failure send = Failure::kNone;
  Failure close = Failure::kNone;

  // Messages waiting at an input port, by port name.
  std::map<std::string, std::deque<std::vector<uint8_t>>> arriving;
  // Everything sent: the port's name and the bytes.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> sent;
  std::function<void(const std::string& port, const std::vector<uint8_t>& bytes)> onSend;
  int opens = 0;
  int closes = 0;
  std::vector<std::string> localNames; // the local name given with each open

  // Delivers `message` to every open input with a callback; returns how
  // many got it.
  int Fire(const std::vector<uint8_t>& message);
  // The same, only to the open inputs of the port of that name.
  int FireAt(const std::string& port, const std::vector<uint8_t>& message);
  // How often the port of that name was opened and closed (any object).
  int Opens(const std::string& port) const;
  int Closes(const std::string& port) const;
  // What was sent (to the port of that name; empty: to any port).
  std::vector<std::vector<uint8_t>> SentCopy(const std::string& port = std::string()) const;

  // Used by the fake ports.
  using Callback = std::function<void(const uint8_t* data, size_t size)>;
  // `name`: the system's port the input has open.
  void Listen(const void* port, Callback callback, const std::string& name = std::string());
  void CountOpen(const std::string& port);
  void CountClose(const std::string& port);
  void RecordSend(const std::string& port, const uint8_t* data, size_t size);

private:
  mutable std::mutex mMutex;
  std::map<const void*, std::pair<std::string, Callback>> mListeners;
  std::map<std::string, int> mOpensByName, mClosesByName;
};

class FakeMidiBackend : public hwlink::MidiBackend
{
public:
  explicit FakeMidiBackend(std::shared_ptr<FakeMidiSystem> system)
      : mSystem(std::move(system))
  {
  }
  std::unique_ptr<Port> CreateInput(const std::string& clientName, unsigned queueLimit) override;
  std::unique_ptr<Port> CreateOutput(const std::string& clientName) override;

private:
  std::shared_ptr<FakeMidiSystem> mSystem;
};

} // namespace odl::test
