#pragma once
// IPluginBase and IPlugAPIBase: the format-neutral plug-in base. It owns the
// parameters, carries the configuration, routes editor messages to the
// plug-in, informs the host of edits (through the format wrapper's overrides)
// and runs the 20 ms idle timer.
//
// Threads: parameter values are atomic and may be read anywhere. Host
// automation arrives on the audio thread (SetParameterFromHost); everything
// from the editor, the host's edit controller and the timer runs on the UI
// thread.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/IPlugByteChunk.h"
#include "platform/IPlugConfig.h"
#include "platform/IPlugParameter.h"
#include "platform/IPlugQueue.h"
#include "platform/IPlugTimer.h"
#include "platform/ProcessorEdits.h"
#include "platform/WebViewEditorDelegate.h"

namespace iplug
{

class IPluginBase : public WebViewEditorDelegate
{
public:
  explicit IPluginBase(const Config& config);
  ~IPluginBase() override = default;

  // nullptr for an index outside 0..NParams()-1.
  IParam* GetParam(int paramIdx) const;
  int NParams() const { return static_cast<int>(mParams.size()); }

  const char* GetPluginName() const { return mPluginName.c_str(); }
  const char* GetProductName() const { return mProductName.c_str(); }
  const char* GetMfrName() const { return mMfrName.c_str(); }
  int GetPluginVersion() const { return mVersion; }
  // "major.minor.bugfix"
  std::string GetPluginVersionStr() const;
  int GetUniqueID() const { return mUniqueID; }
  int GetMfrID() const { return mMfrID; }
  EHost GetHost() const { return mHost; }
  void SetHost(EHost host) { mHost = host; }

  // Plain values of every parameter, as doubles, in index order.
  bool SerializeParams(IByteChunk& chunk) const;
  // Reads what SerializeParams wrote; -1 when the chunk is too short.
  int UnserializeParams(const IByteChunk& chunk, int startPos);
  // The host state; plug-ins override both.
  virtual bool SerializeState(IByteChunk& chunk) const { return SerializeParams(chunk); }
  virtual int UnserializeState(const IByteChunk& chunk, int startPos) { return UnserializeParams(chunk, startPos); }
  // Whether the chunk ends between two sections of the state that starts at
  // startPos (a whole state, or one of an older, shorter layout): the
  // position after the last section there, or -1 when the chunk ends inside
  // a section it began. Nothing is applied.
  virtual int EndOfWholeState(const IByteChunk& chunk, int startPos) const;

  double GetParamNormalizedForDelegate(int paramIdx) const override;
  // Each parameter as {"id","name","type","min","max","default","display_type","rate"}:
  // plain values with six decimals in the C locale, the type "bool", "int",
  // "enum" or "float", the shape's display type as a number, "rate":"control".
  std::string ParameterDescriptionJson() const override;

protected:
  std::vector<std::unique_ptr<IParam>> mParams;

private:
  std::string mPluginName;
  std::string mProductName;
  std::string mMfrName;
  int mVersion;
  int mUniqueID;
  int mMfrID;
  EHost mHost = kHostUninit;
};

class IPlugAPIBase : public IPluginBase
{
public:
  static constexpr int kIdleTimerMs = 20;
  static constexpr int kMidiFromProcessorQueueSize = 1024;
  static constexpr int kSysExFromProcessorQueueSize = 16;

  using TimerFactory = std::function<std::unique_ptr<Timer>(Timer::Callback, int)>;

  explicit IPlugAPIBase(const Config& config);
  ~IPlugAPIBase() override;

  // Which kind of timer new instances get (default: a thread of our own).
  // Wrappers that drive timers from a host run loop, and tests, set this
  // before constructing an instance.
  static void SetTimerFactory(TimerFactory factory);

  // Plug-in hooks.
  virtual void OnParamChange(int paramIdx) { (void)paramIdx; }
  virtual void OnParamChange(int paramIdx, EParamSource source, int sampleOffset = -1);
  // Every parameter to OnParamChange (host initialisation, preset recall).
  virtual void OnParamReset(EParamSource source);
  virtual void OnIdle() {}
  virtual void OnHostIdentified() {}

  // Editor-side setter: stores a normalized value, informs the host, then
  // OnParamChange and OnParamChangeUI on the calling thread.
  void SetParameterValue(int paramIdx, double normalizedValue);
  // Tells the host that the editor changed the state (something that is not
  // a parameter): every parameter's current value as one edit each, so the
  // host marks the project changed. UI thread.
  void DirtyParametersFromUI();
  // Host automation (audio thread): stores and calls OnParamChange.
  void SetParameterFromHost(int paramIdx, double normalizedValue, int sampleOffset = -1);
  // A change made by the host's edit controller (UI thread): stores, calls
  // OnParamChangeUI and sends the value to the page.
  // Either of these with a value the host was lately told of a parameter the
  // plug-in moved itself (TellHostOfProcessorEdit), also as it comes back
  // through the parameter's plain value, is the host handing it back:
  // nothing happens (see ProcessorEdits).
  void SetParameterFromHostController(int paramIdx, double normalizedValue);

  // Audio thread (or any): the plug-in itself moved the parameter (a learned
  // controller; it has stored the value and applied it). The next idle tick
  // tells the host, as an edit that stays open while such moves go on (see
  // ProcessorEdits); the page and the MKS-80 are not told from here.
  void TellHostOfProcessorEdit(int paramIdx) { mProcessorEdits.Mark(paramIdx); }
  // Any thread: the parameter was changed and the host told otherwise (a
  // document, a restored state): a value the host was told before is its
  // own edit again.
  void ForgetProcessorEdit(int paramIdx) { mProcessorEdits.Forget(paramIdx); }
  void ForgetProcessorEdits() { mProcessorEdits.ForgetAll(); }

  // Format wrappers override these to reach the host.
  virtual void BeginInformHostOfParamChange(int paramIdx) { (void)paramIdx; }
  virtual void InformHostOfParamChange(int paramIdx, double normalizedValue)
  {
    (void)paramIdx;
    (void)normalizedValue;
  }
  virtual void EndInformHostOfParamChange(int paramIdx) { (void)paramIdx; }
  // Asks the host to resize the view and records the size.
  virtual bool EditorResize(int viewWidth, int viewHeight);

  // IEditorDelegate routing.
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override;
  void EndInformHostOfParamChangeFromUI(int paramIdx) override;
  // Short MIDI from the page: queued for the audio thread's next block.
  void SendMidiMsgFromUI(const IMidiMsg& msg) override;

  // Audio thread: messages to show in the editor (sent by the next tick).
  bool PushMidiForEditor(const IMidiMsg& msg) { return mMidiMsgsFromProcessor.Push(msg); }
  // Audio thread: the page's short MIDI messages waiting for this block.
  bool PopMidiFromEditor(IMidiMsg& msg) { return mMidiMsgsFromEditor.Pop(msg); }

  // The idle tick: first the queued messages go to the page, then the host
  // hears of the parameters the plug-in moved itself, then OnIdle.
  // Does nothing until EnableIdle, so a tick can never reach an object whose
  // constructors have not all finished.
  void OnTimer();
  // Called by the most-derived plug-in class at the end of its constructor.
  void EnableIdle() { mIdleEnabled.store(true, std::memory_order_release); }
  Timer* GetTimer() const { return mTimer.get(); }
  // Stops and releases the timer; a plug-in calls this first in its
  // destructor so no tick can reach a half-destroyed object.
  void StopTimer();

private:
  void TellHostOfProcessorEdits();

  ProcessorEdits mProcessorEdits{NParams()};
  IPlugQueue<IMidiMsg> mMidiMsgsFromProcessor{kMidiFromProcessorQueueSize};
  IPlugQueue<IMidiMsg> mMidiMsgsFromEditor{kMidiFromProcessorQueueSize};
  std::atomic<bool> mIdleEnabled{false};
  std::unique_ptr<Timer> mTimer;
};

} // namespace iplug
