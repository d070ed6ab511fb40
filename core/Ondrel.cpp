#include "core/Ondrel.h"

#include <cstdarg>

#include "core/HelperFileDialogs.h"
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

Ondrel::Ondrel(const iplug::InstanceInfo& info, Edition edition)
    : OndrelBase(MakeConfig(edition))
    , mEdition(edition)
    , mFxChain(std::make_unique<dsp::FxChain>())
    , mFileDialogs(std::make_unique<HelperFileDialogs>([this] { return GetWebViewBackend(); }))
{
  (void)info;
  {
    auto ports = MakeMidiPortIo();
    mMidiPortIo = ports.get();
    mDirectPort = std::move(ports);
  }
  ODL_LOG("ctor: kNumParams=%d, maxJSStringLength=%d", kNumParams, kMaxJSStringLength);
  iplug::PlatformLog::SetSink(&LogPlatformLine);
  hwlink::MidiStack::LogOncePerProcess([](const std::string& line) { ODL_LOG("%s", line.c_str()); });
  BuildParamRangeTable();
  mLowerLayer.SetIsLower(true);
  SetMaxJSStringLength(kMaxJSStringLength);
  DeclareAllParams(*this, edition == Edition::Effect);
  mWindowSize = std::make_unique<EditorWindowSize>(mWindowHost, EditorWindowSize::RulesOf(edition));
  RebuildMidiCcCache();
  if (AppliesDefaultMidiMap(edition))
  {
    LoadDefaultMidiMap();
    RebuildMidiCcCache();
  }
  // The page's preferences and the knob mode they name.
  LoadUIPrefs();
  ApplyKnobMode();
  // The effect edition never reads the saved editor size.
  if (edition != Edition::Effect)
    mWindowSize->LoadWindowState();
  InitEditorBridge();
  EnableIdle();
}

Ondrel::~Ondrel()
{
  // No idle tick may reach a half-destroyed object, and no answer of the
  // web view (a clipboard read, a script result) may either.
  StopTimer();
  CloseWebView();
}

} // namespace odl
