#include "platform/WebViewEditorDelegate.h"

#include <nlohmann/json.hpp>

#include "platform/Base64.h"
#include "platform/IPlugParameter.h"

namespace iplug
{

namespace
{
int JsonInt(const nlohmann::json& j, const char* key, int fallback)
{
  auto it = j.find(key);
  if (it == j.end() || !it->is_number())
    return fallback;
  const double v = it->get<double>();
  if (!(v >= -2147483648.0 && v <= 2147483647.0))
    return fallback;
  return static_cast<int>(v);
}
} // namespace

void WebViewEditorDelegate::SendScript(const std::string& script)
{
  if (mMaxJSStringLength > 0 && static_cast<int>(script.size()) > mMaxJSStringLength)
    EvaluateJavaScript(script.substr(0, static_cast<size_t>(mMaxJSStringLength)));
  else
    EvaluateJavaScript(script);
}

void WebViewEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized)
{
  (void)normalized; // the page always receives normalized values
  const double v = normalized ? value : GetParamNormalizedForDelegate(paramIdx);
  SendScript("SPVFD(" + std::to_string(paramIdx) + ", " + FormatDoubleC(v, 6) + ")");
}

void WebViewEditorDelegate::SendControlValueFromDelegate(int ctrlTag, double normalizedValue)
{
  SendScript("SCVFD(" + std::to_string(ctrlTag) + ", " + FormatDoubleC(normalizedValue, 6) + ")");
}

void WebViewEditorDelegate::SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize, const void* data)
{
  SendScript("SCMFD(" + std::to_string(ctrlTag) + ", " + std::to_string(msgTag) + ", " + std::to_string(dataSize) +
             ", '" + Base64Encode(data, dataSize > 0 ? static_cast<size_t>(dataSize) : 0) + "')");
}

void WebViewEditorDelegate::SendArbitraryMsgFromDelegate(int msgTag, int dataSize, const void* data)
{
  SendScript("SAMFD(" + std::to_string(msgTag) + ", " + std::to_string(dataSize) + ", '" +
             Base64Encode(data, dataSize > 0 ? static_cast<size_t>(dataSize) : 0) + "')");
}

void WebViewEditorDelegate::SendMidiMsgFromDelegate(const IMidiMsg& msg)
{
  SendScript("SMMFD(" + std::to_string(msg.mStatus) + ", " + std::to_string(msg.mData1) + ", " +
             std::to_string(msg.mData2) + ")");
}

void WebViewEditorDelegate::OnWebViewReady()
{
  if (mEditorInitFunc)
    mEditorInitFunc();
}

void WebViewEditorDelegate::OnMessageFromWebView(const char* json)
{
  if (!json)
    return;
  const nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
  if (j.is_discarded() || !j.is_object())
    return;
  auto msgIt = j.find("msg");
  if (msgIt == j.end() || !msgIt->is_string())
    return;
  const std::string msg = msgIt->get<std::string>();

  if (msg == "SPVFUI")
  {
    const int idx = JsonInt(j, "paramIdx", -1);
    auto v = j.find("value");
    if (idx < 0 || idx >= mNParams || v == j.end() || !v->is_number())
      return;
    SendParameterValueFromUI(idx, v->get<double>());
  }
  else if (msg == "BPCFUI")
  {
    const int idx = JsonInt(j, "paramIdx", -1);
    if (idx >= 0 && idx < mNParams)
      BeginInformHostOfParamChangeFromUI(idx);
  }
  else if (msg == "EPCFUI")
  {
    const int idx = JsonInt(j, "paramIdx", -1);
    if (idx >= 0 && idx < mNParams)
      EndInformHostOfParamChangeFromUI(idx);
  }
  else if (msg == "SAMFUI")
  {
    std::vector<uint8_t> bytes;
    auto d = j.find("data");
    if (d != j.end() && d->is_string())
      Base64Decode(d->get<std::string>(), bytes);
    SendArbitraryMsgFromUI(JsonInt(j, "msgTag", kNoTag), JsonInt(j, "ctrlTag", kNoTag), static_cast<int>(bytes.size()),
                           bytes.empty() ? nullptr : bytes.data());
  }
  else if (msg == "SMMFUI")
  {
    IMidiMsg m(0, static_cast<uint8_t>(JsonInt(j, "statusByte", 0) & 0xFF),
               static_cast<uint8_t>(JsonInt(j, "dataByte1", 0) & 0x7F),
               static_cast<uint8_t>(JsonInt(j, "dataByte2", 0) & 0x7F));
    SendMidiMsgFromUI(m);
  }
  else if (msg == "SKPFUI")
  {
    std::string utf8;
    auto u = j.find("utf8");
    if (u != j.end() && u->is_string())
      utf8 = u->get<std::string>();
    auto flag = [&](const char* key)
    {
      auto it = j.find(key);
      return it != j.end() && it->is_boolean() && it->get<bool>();
    };
    OnKeyDown(JsonInt(j, "keyCode", 0), utf8.c_str(), flag("S"), flag("A"), flag("C"));
  }
}

} // namespace iplug
