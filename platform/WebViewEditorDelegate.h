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
// with numbers in the C locale, each script cut at maxJSStringLength.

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
  void SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize, const void* data) override;
  void SendArbitraryMsgFromDelegate(int msgTag, int dataSize, const void* data) override;
  void SendMidiMsgFromDelegate(const IMidiMsg& msg) override;

  void OnMessageFromWebView(const char* json) override;
  void OnWebViewReady() override;

  // Run once the web view is ready (the plug-in loads its page here).
  void SetEditorInitFunc(std::function<void()> func) { mEditorInitFunc = std::move(func); }

  void SetMaxJSStringLength(int length) { mMaxJSStringLength = length; }
  int GetMaxJSStringLength() const { return mMaxJSStringLength; }

  // Sends a script to the page, cut at maxJSStringLength characters.
  void SendScript(const std::string& script);

  // Plain value of a parameter as normalized; the API base supplies it.
  virtual double GetParamNormalizedForDelegate(int paramIdx) const
  {
    (void)paramIdx;
    return 0.0;
  }

private:
  std::function<void()> mEditorInitFunc;
  int mMaxJSStringLength = 8192;
};

} // namespace iplug
