/*
 * Implements the format-neutral bases. IPluginBase creates one IParam per configured parameter,
 * saves and restores their plain values as raw doubles in index order, and describes them to the
 * page as JSON. IPlugAPIBase takes its idle timer from a process-wide factory and routes edits
 * from the page, the host and the controller to the hooks and to the host. Each host value passes
 * through ProcessorEdits, so values the host hands back of the plug-in's own moves are ignored.
 */
#include "platform/IPlugAPIBase.h"

#include <cstdint>
#include <mutex>

#include <nlohmann/json.hpp>

namespace iplug
{

namespace
{
// Both statics are created on first call; the mutex guards every read and write of the factory.
std::mutex& TimerFactoryMutex()
{
  static std::mutex m;
  return m;
}

IPlugAPIBase::TimerFactory& TimerFactoryRef()
{
  static IPlugAPIBase::TimerFactory factory;
  return factory;
}
} // namespace

IPluginBase::IPluginBase(const Config& config)
    : WebViewEditorDelegate(config.nParams)
    , mPluginName(config.pluginName ? config.pluginName : "")
    , mProductName(config.productName ? config.productName : "")
    , mMfrName(config.mfrName ? config.mfrName : "")
    , mVersion(config.vendorVersion)
    , mUniqueID(config.uniqueID)
    , mMfrID(config.mfrID)
{
  // A negative parameter count reserves nothing and the loop below does not run, which leaves
  // NParams() at 0.
  mParams.reserve(static_cast<size_t>(config.nParams > 0 ? config.nParams : 0));
  for (int i = 0; i < config.nParams; ++i)
    mParams.push_back(std::make_unique<IParam>());
  mHasEditor = config.plugHasUI;
  SetEditorSize(config.plugWidth, config.plugHeight);
  SetSizeConstraints(config.plugMinWidth, config.plugMaxWidth, config.plugMinHeight, config.plugMaxHeight);
}

IParam* IPluginBase::GetParam(int paramIdx) const
{
  if (paramIdx < 0 || paramIdx >= NParams())
    return nullptr;
  return mParams[static_cast<size_t>(paramIdx)].get();
}

std::string IPluginBase::GetPluginVersionStr() const
{
  // Example: mVersion 0x010203 gives major 1, minor 2 and bugfix 3, so the result is "1.2.3".
  const int major = (mVersion >> 16) & 0xFFFF;
  const int minor = (mVersion >> 8) & 0xFF;
  const int bugfix = mVersion & 0xFF;
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(bugfix);
}

bool IPluginBase::SerializeParams(IByteChunk& chunk) const
{
  for (const auto& p : mParams)
  {
    const double v = p->Value();
    // One double per parameter, in index order: the layout UnserializeParams reads back.
    chunk.Put(&v);
  }
  return true;
}

int IPluginBase::UnserializeParams(const IByteChunk& chunk, int startPos)
{
  int pos = startPos;
  for (auto& p : mParams)
  {
    double v = 0.0;
    // A negative position means the chunk ran out; parameters read before that point keep the
    // values they were given.
    pos = chunk.Get(&v, pos);
    if (pos < 0)
      return -1;
    p->Set(v);
  }
  return pos;
}

int IPluginBase::EndOfWholeState(const IByteChunk& chunk, int startPos) const
{
  // Computed in 64 bits so that a large startPos cannot wrap. Example: three parameters starting
  // at position 10 end at 34, which is returned only if the chunk holds at least 34 bytes.
  const int64_t end = static_cast<int64_t>(startPos) + static_cast<int64_t>(mParams.size()) * sizeof(double);
  return startPos >= 0 && end <= chunk.Size() ? static_cast<int>(end) : -1;
}

double IPluginBase::GetParamNormalizedForDelegate(int paramIdx) const
{
  const IParam* p = GetParam(paramIdx);
  return p ? p->GetNormalized() : 0.0;
}

std::string IPluginBase::ParameterDescriptionJson() const
{
  std::string out = "{\"id\":\"params\",\"params\":[";
  for (int i = 0; i < NParams(); ++i)
  {
    const IParam& p = *mParams[static_cast<size_t>(i)];
    const char* type = "float";
    switch (p.Type())
    {
    case IParam::kTypeBool:
      type = "bool";
      break;
    case IParam::kTypeInt:
      type = "int";
      break;
    case IParam::kTypeEnum:
      type = "enum";
      break;
    default:
      break;
    }
    if (i > 0)
      out += ',';
    out += "{\"id\":" + std::to_string(i);
    // The replace handler turns invalid UTF-8 in a name into replacement characters instead of
    // throwing.
    out += ",\"name\":" + nlohmann::json(p.GetName()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += ",\"type\":\"" + std::string(type) + "\"";
    out += ",\"min\":" + FormatDoubleC(p.GetMin(), 6);
    out += ",\"max\":" + FormatDoubleC(p.GetMax(), 6);
    out += ",\"default\":" + FormatDoubleC(p.GetDefault(), 6);
    out += ",\"display_type\":" + std::to_string(static_cast<int>(p.DisplayType()));
    out += ",\"rate\":\"control\"}";
  }
  out += "]}";
  return out;
}

IPlugAPIBase::IPlugAPIBase(const Config& config)
    : IPluginBase(config)
{
  // The factory is copied under the lock and called after the lock is released, so the lock is not
  // held while the timer is created. An empty factory falls back to a threaded timer.
  TimerFactory factory;
  {
    std::lock_guard<std::mutex> lock(TimerFactoryMutex());
    factory = TimerFactoryRef();
  }
  // Ticks reach OnTimer from construction on, but OnTimer ignores them until EnableIdle.
  auto cb = [this](Timer&) { OnTimer(); };
  mTimer = factory ? factory(cb, kIdleTimerMs) : Timer::CreateThreaded(cb, kIdleTimerMs);
}

IPlugAPIBase::~IPlugAPIBase()
{
  StopTimer();
}

void IPlugAPIBase::SetTimerFactory(TimerFactory factory)
{
  std::lock_guard<std::mutex> lock(TimerFactoryMutex());
  TimerFactoryRef() = std::move(factory);
}

void IPlugAPIBase::StopTimer()
{
  if (mTimer)
  {
    mTimer->Stop();
    mTimer.reset();
  }
}

void IPlugAPIBase::OnParamChange(int paramIdx, EParamSource source, int sampleOffset)
{
  (void)source;
  (void)sampleOffset;
  // Source and sample offset are dropped here; a plug-in keeps them by overriding this overload.
  OnParamChange(paramIdx);
}

void IPlugAPIBase::OnParamReset(EParamSource source)
{
  for (int i = 0; i < NParams(); ++i)
    OnParamChange(i, source);
}

void IPlugAPIBase::SetParameterValue(int paramIdx, double normalizedValue)
{
  IParam* p = GetParam(paramIdx);
  if (!p)
    return;
  p->SetNormalized(normalizedValue);
  // Forgetting the pending processor edit means a later host value equal to it counts as a real
  // edit again, not as an echo.
  mProcessorEdits.Forget(paramIdx);
  // The host is told the value as stored, not the argument, before either plug-in hook runs.
  InformHostOfParamChange(paramIdx, p->GetNormalized());
  OnParamChange(paramIdx, kUI);
  OnParamChangeUI(paramIdx, kUI);
}

void IPlugAPIBase::DirtyParametersFromUI()
{
  // Pending edits are forgotten, and any open controller edit on a parameter is closed before that
  // parameter gets its own begin, inform and end.
  mProcessorEdits.ForgetAll();
  for (int i = 0; i < NParams(); ++i)
  {
    mProcessorEdits.EndEdit(i, [this](int k) { EndInformHostOfParamChange(k); });
    BeginInformHostOfParamChange(i);
    InformHostOfParamChange(i, GetParam(i)->GetNormalized());
    EndInformHostOfParamChange(i);
  }
}

void IPlugAPIBase::SetParameterFromHost(int paramIdx, double normalizedValue, int sampleOffset)
{
  IParam* p = GetParam(paramIdx);
  // The echo test has to come before Forget, because forgetting first would make every echo look
  // like a new value.
  if (!p || mProcessorEdits.IsEcho(paramIdx, normalizedValue))
    return;
  mProcessorEdits.Forget(paramIdx);
  p->SetNormalized(normalizedValue);
  OnParamChange(paramIdx, kHost, sampleOffset);
}

void IPlugAPIBase::SetParameterFromHostController(int paramIdx, double normalizedValue)
{
  IParam* p = GetParam(paramIdx);
  // What the host hands back of a move the plug-in made itself is already in
  // force (or a newer move is): storing it would only round the value to the
  // host's precision, or take the newer move back.
  if (!p || mProcessorEdits.IsEcho(paramIdx, normalizedValue))
    return;
  mProcessorEdits.Forget(paramIdx);
  p->SetNormalized(normalizedValue);
  OnParamChangeUI(paramIdx, kHost);
  // The page gets the stored normalized value, flagged as normalized.
  SendParameterValueFromDelegate(paramIdx, p->GetNormalized(), true);
}

bool IPlugAPIBase::EditorResize(int viewWidth, int viewHeight)
{
  // The base only records the size; a wrapper that reaches the host overrides this.
  SetEditorSize(viewWidth, viewHeight);
  return true;
}

void IPlugAPIBase::SendParameterValueFromUI(int paramIdx, double normalizedValue)
{
  SetParameterValue(paramIdx, normalizedValue);
}

void IPlugAPIBase::BeginInformHostOfParamChangeFromUI(int paramIdx)
{
  // The page's gesture takes over from a controller's edit still open.
  mProcessorEdits.EndEdit(paramIdx, [this](int i) { EndInformHostOfParamChange(i); });
  BeginInformHostOfParamChange(paramIdx);
}

void IPlugAPIBase::EndInformHostOfParamChangeFromUI(int paramIdx)
{
  EndInformHostOfParamChange(paramIdx);
}

void IPlugAPIBase::SendMidiMsgFromUI(const IMidiMsg& msg)
{
  mMidiMsgsFromEditor.Push(msg);
}

void IPlugAPIBase::OnTimer()
{
  // The acquire load pairs with the release store in EnableIdle, so a tick that sees true also
  // sees the fully built object.
  if (!mIdleEnabled.load(std::memory_order_acquire))
    return;
  // What the page sent since the last tick (a no-op where the host's run loop
  // already delivers it as it arrives).
  PumpWebView();
  IMidiMsg msg;
  // Every queued message is drained before the host is told of processor edits.
  while (mMidiMsgsFromProcessor.Pop(msg))
    SendMidiMsgFromDelegate(msg);
  TellHostOfProcessorEdits();
  OnIdle();
}

void IPlugAPIBase::TellHostOfProcessorEdits()
{
  // Tell gets the current value, the value as the host will hand it back, and the begin, inform
  // and end calls to the host.
  mProcessorEdits.Tell([this](int i) { return GetParam(i)->GetNormalized(); },
                       [this](int i, double value)
                       {
                         // A host that keeps the plain value in single precision
                         // (Ardour) converts what it was told as a float to it and
                         // hands back what it converts from it, again as a float,
                         // converting as the format's wrapper does (VST3:
                         // normalizedParamToPlain, plainParamToNormalized).
                         const IParam* p = GetParam(i);
                         // Narrowing to float on both sides of FromNormalized reproduces the
                         // host's conversion, so that IsEcho can match the value that comes back.
                         const float plain = static_cast<float>(p->FromNormalized(static_cast<float>(value)));
                         return p->ToNormalized(plain);
                       },
                       [this](int i) { BeginInformHostOfParamChange(i); },
                       [this](int i, double value) { InformHostOfParamChange(i, value); },
                       [this](int i) { EndInformHostOfParamChange(i); });
}

} // namespace iplug
