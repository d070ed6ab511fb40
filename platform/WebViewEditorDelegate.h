#pragma once
// WebViewEditorDelegate: the editor delegate for a page in a web view. Page
// messages arrive as JSON objects with a "msg" member:
//   {"msg":"SPVFUI","paramIdx":i,"value":v}     set a parameter (normalized)
//   {"msg":"BPCFUI","paramIdx":i}               gesture begins
//   {"msg":"EPCFUI","paramIdx":i}               gesture ends
//   {"msg":"SAMFUI","msgTag":t,"ctrlTag":c,"data":"<Base64>"}
//   {"msg":"SMMFUI","statusByte":s,"dataByte1":a,"dataByte2":b}
//   {"msg":"SKPFUI","keyCode":k,"utf8":"x","S":b,"A":b,"C":b}
// and values and messages for the page leave as script calls
//   SPVFD(i, v) SCVFD(t, v) SAMFD(t, n, 'b64') SCMFD(c, t, n, 'b64') SMMFD(s, a, b)
// with numbers in the C locale. A script longer than maxJSStringLength is
// never run (a cut call would only be a syntax error in the page): it is
// dropped and reported to OnScriptDropped.
//
// Page input is checked here: parameter indices must be JSON integers of an
// existing parameter, values finite (clamped to 0..1), MIDI bytes integers in
// 0..255, message tags integers; anything else is dropped.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/IEditorDelegate.h"
#include "platform/IWebView.h"

namespace iplug
{

class WebViewEditorDelegate : public IEditorDelegate, public IWebView
{
public:
  explicit WebViewEditorDelegate(int nParams)
      : IEditorDelegate(nParams)
  {
  }

  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;
  void SendControlValueFromDelegate(int ctrlTag, double normalizedValue) override;
  bool SendArbitraryMsgFromDelegate(int msgTag, int dataSize, const void* data) override;
  void SendMidiMsgFromDelegate(const IMidiMsg& msg) override;

  void OnMessageFromWebView(const char* json) override;
  void OnWebViewReady() override;
  void OnDisplayScale(float scale) override { SetDesktopScale(scale); }

  // The editor window: the web view inside the parent window, at the editor size.
  void* OpenWindow(void* parent) override;
  void CloseEditorWindow() override;
  // Without size rules of its own: the editor takes the host's size.
  void OnParentWindowResize(int width, int height) override;

  // The parameter description (message -1) followed by every parameter's
  // normalized value as SPVFD, parameter 0 first.
  void SendParameterDescriptionAndValues();
  // {"id":"params","params":[...]}: one object per parameter.
  virtual std::string ParameterDescriptionJson() const { return "{\"id\":\"params\",\"params\":[]}"; }

  // Run once the web view is ready (the plug-in loads its page here).
  void SetEditorInitFunc(std::function<void()> func) { mEditorInitFunc = std::move(func); }

  void SetMaxJSStringLength(int length) { mMaxJSStringLength = length; }
  int GetMaxJSStringLength() const { return mMaxJSStringLength; }

  // Sends a script to the page. False (and the script is not run) when it is
  // longer than maxJSStringLength characters.
  bool SendScript(const std::string& script, IWebViewBackend::ScriptResult onResult = nullptr);
  // The length of the SAMFD call that carries a payload of this many bytes
  // as the tagged message msgTag, and whether that call is short enough to
  // run. SendArbitraryMsgFromDelegate sends by this measure; a text kept to
  // be sent later is measured by it before it is kept.
  static size_t TaggedMessageScriptLength(int msgTag, size_t payloadBytes);
  bool TaggedMessageFits(int msgTag, size_t payloadBytes) const;
  // A script that was too long to run; msgTag is the tag of a dropped tagged
  // message and its payload (kNoTag and nothing for other calls).
  virtual void OnScriptDropped(size_t scriptLength, int msgTag, int dataSize, const void* data)
  {
    (void)scriptLength;
    (void)msgTag;
    (void)dataSize;
    (void)data;
  }

  // Plain value of a parameter as normalized; the API base supplies it.
  virtual double GetParamNormalizedForDelegate(int paramIdx) const
  {
    (void)paramIdx;
    return 0.0;
  }

  // The key under which a value script may replace an older one of the same
  // parameter or control that is still waiting to be sent.
  enum class ValueKind : uint32_t
  {
    Parameter = 1,
    Control = 2
  };
  static uint64_t ValueKey(ValueKind kind, int index);

private:
  void SendLatestScript(uint64_t key, const std::string& script);

  std::function<void()> mEditorInitFunc;
  int mMaxJSStringLength = 8192;
};

} // namespace iplug
