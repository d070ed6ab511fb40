/*
 * Builds the core half of each plug-in instance. New instances make their direct MIDI ports from a
 * process-wide back-end factory, kept under a mutex, and use RtMidi when none is set or it yields
 * none. The platform's and the MIDI layer's log lines go to the logger, and ConstructCore then
 * declares the parameters and builds the controller cache.
 */
#include "core/Ondrel.h"

#include <cstdarg>

#include "core/Logger.h"
#include "core/ParamDeclarations.h"
#include "core/ParamRangeTable.h"
#include "hwlink/MidiStack.h"
#include "hwlink/RtMidiBackend.h"
#include "platform/PlatformLog.h"

namespace odl
{

namespace
{
std::mutex& MidiBackendFactoryMutex()
{
  static std::mutex mutex;
  return mutex;
}

Ondrel::MidiBackendFactory& MidiBackendFactoryStore()
{
  static Ondrel::MidiBackendFactory factory;
  return factory;
}

// The platform layer's lines (the editor helper's) go into our log.
void LogPlatformLine(const char* line)
{
  Logger::Instance().Log("%s", line);
}

void LogMidiPorts(const char* format, va_list args)
{
  Logger::Instance().LogV(format, args);
}

std::unique_ptr<hwlink::MidiPortIo> MakeMidiPortIo()
{
  Ondrel::MidiBackendFactory factory;
  {
    // Copied under the lock and called after it, so a concurrent SetMidiBackendFactory never swaps
    // the factory while it runs.
    std::lock_guard<std::mutex> lock(MidiBackendFactoryMutex());
    factory = MidiBackendFactoryStore();
  }
  std::unique_ptr<hwlink::MidiBackend> backend;
  if (factory)
    backend = factory();
  if (!backend)
    backend = std::make_unique<hwlink::RtMidiBackend>();
  return std::make_unique<hwlink::MidiPortIo>(*backend, &LogMidiPorts);
}
} // namespace

void Ondrel::SetMidiBackendFactory(MidiBackendFactory factory)
{
  std::lock_guard<std::mutex> lock(MidiBackendFactoryMutex());
  MidiBackendFactoryStore() = std::move(factory);
}

void Ondrel::ConstructCore()
{
  {
    auto ports = MakeMidiPortIo();
    // Taken before the move, since mDirectPort holds only the DirectMidiPort base and mMidiPortIo
    // keeps the derived type.
    mMidiPortIo = ports.get();
    mDirectPort = std::move(ports);
  }
  ODL_LOG("ctor: kNumParams=%d, maxJSStringLength=%d", kNumParams, kMaxJSStringLength);
  iplug::PlatformLog::SetSink(&LogPlatformLine);
  hwlink::MidiStack::LogOncePerProcess([](const std::string& line) { ODL_LOG("%s", line.c_str()); });
  BuildParamRangeTable();
  mLowerLayer.SetIsLower(true);
  SetMaxJSStringLength(kMaxJSStringLength);
  DeclareAllParams(*this, mEdition == Edition::Effect);
  RebuildMidiCcCache();
  if (AppliesDefaultMidiMap(mEdition))
  {
    LoadDefaultMidiMap();
    RebuildMidiCcCache();
  }
}

} // namespace odl
