/*
 * Page messages are parsed as JSON in OnMessageFromWebView, checked field by field, and passed to
 * the matching FromUI call. Values and messages for the page become script calls. Each script is
 * measured against mMaxJSStringLength first; one that is too long goes to OnScriptDropped instead
 * of being run. Parameter and control values go through SendLatestScript, keyed by ValueKey, so a
 * newer value may replace an older script still waiting. Tagged messages carry Base64 text, and
 * their script length is worked out before encoding.
 */
#include "platform/WebViewEditorDelegate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "platform/Base64.h"
#include "platform/IPlugParameter.h"
#include "platform/JsonParse.h"

namespace iplug
{

namespace
{
// A JSON integer (signed or unsigned) that fits an int; a number with a
// fraction, or anything else, is absent.
bool JsonInt(const nlohmann::json& j, const char* key, int& out)
{
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer())
    return false;
  if (it->is_number_unsigned())
  {
    // An unsigned number is checked as uint64, so 3000000000 is over 2147483647 and counts as
    // absent.
    const uint64_t v = it->get<uint64_t>();
    if (v > 2147483647u)
      return false;
    out = static_cast<int>(v);
    return true;
  }
  // Signed numbers outside the int range, such as -2147483649, are absent too.
  const int64_t v = it->get<int64_t>();
  if (v < -2147483648LL || v > 2147483647LL)
    return false;
  out = static_cast<int>(v);
  return true;
}

int JsonIntOr(const nlohmann::json& j, const char* key, int fallback)
{
  // A missing, fractional or out-of-range value gives the fallback.
  int v = fallback;
  return JsonInt(j, key, v) ? v : fallback;
}

bool MidiByte(const nlohmann::json& j, const char* key, int& out)
{
  return JsonInt(j, key, out) && out >= 0 && out <= 255;
}
} // namespace

bool WebViewEditorDelegate::SendScript(const std::string& script, IWebViewBackend::ScriptResult onResult)
{
  // A limit of zero or less means no limit.
  if (mMaxJSStringLength > 0 && script.size() > static_cast<size_t>(mMaxJSStringLength))
  {
    // Not a tagged message, so kNoTag and no payload are reported.
    OnScriptDropped(script.size(), kNoTag, 0, nullptr);
    return false;
  }
  EvaluateJavaScript(script, std::move(onResult));
  return true;
}

uint64_t WebViewEditorDelegate::ValueKey(ValueKind kind, int index)
{
  // The kind goes in the high 32 bits and the index, as unsigned, in the low ones: Control 5 gives
  // 0x200000005, and Parameter -1 gives 0x1FFFFFFFF.
  return (static_cast<uint64_t>(kind) << 32) | static_cast<uint32_t>(index);
}

void WebViewEditorDelegate::SendLatestScript(uint64_t key, const std::string& script)
{
  if (mMaxJSStringLength > 0 && script.size() > static_cast<size_t>(mMaxJSStringLength))
  {
    OnScriptDropped(script.size(), kNoTag, 0, nullptr);
    return;
  }
  EvaluateLatestJavaScript(key, script);
}

void WebViewEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized)
{
  // The page always receives normalized values; only the newest one of a
  // parameter matters.
  const double v = normalized ? value : GetParamNormalizedForDelegate(paramIdx);
  // When the value is not normalized it is ignored, and the parameter's current normalized value
  // is sent instead.
  SendLatestScript(ValueKey(ValueKind::Parameter, paramIdx),
                   "SPVFD(" + std::to_string(paramIdx) + ", " + FormatDoubleC(v, 6) + ")");
}

void WebViewEditorDelegate::SendControlValueFromDelegate(int ctrlTag, double normalizedValue)
{
  SendLatestScript(ValueKey(ValueKind::Control, ctrlTag),
                   "SCVFD(" + std::to_string(ctrlTag) + ", " + FormatDoubleC(normalizedValue, 6) + ")");
}

size_t WebViewEditorDelegate::TaggedMessageScriptLength(int msgTag, size_t payloadBytes)
{
  // SAMFD(tag, announced, 'base64'): the announced length is that of the
  // Base64 text plus one, 0 without payload.
  const size_t base64 = 4 * ((payloadBytes + 2) / 3);
  // Four characters per started group of three bytes. For tag 7 and 5 bytes: 8 Base64 characters,
  // announced 9, and 13 + 1 + 1 + 8 = 23 characters, as in SAMFD(7, 9, '…').
  const size_t announced = base64 == 0 ? 0 : base64 + 1;
  return std::strlen("SAMFD(, , '')") + std::to_string(msgTag).size() + std::to_string(announced).size() + base64;
}

bool WebViewEditorDelegate::TaggedMessageFits(int msgTag, size_t payloadBytes) const
{
  return mMaxJSStringLength <= 0 ||
         TaggedMessageScriptLength(msgTag, payloadBytes) <= static_cast<size_t>(mMaxJSStringLength);
}

bool WebViewEditorDelegate::SendArbitraryMsgFromDelegate(int msgTag, int dataSize, const void* data)
{
  // A null pointer or a size of zero or less is sent as an empty payload; OnScriptDropped still
  // gets dataSize as given.
  const size_t bytes = data && dataSize > 0 ? static_cast<size_t>(dataSize) : 0;
  if (!TaggedMessageFits(msgTag, bytes))
  {
    OnScriptDropped(TaggedMessageScriptLength(msgTag, bytes), msgTag, dataSize, data);
    return false;
  }
  const std::string b64 = Base64Encode(data, bytes);
  // Announced as in TaggedMessageScriptLength, so the length checked above describes this call.
  const size_t announced = b64.empty() ? 0 : b64.size() + 1;
  EvaluateJavaScript("SAMFD(" + std::to_string(msgTag) + ", " + std::to_string(announced) + ", '" + b64 + "')");
  return true;
}

void WebViewEditorDelegate::SendParameterDescriptionAndValues()
{
  const std::string description = ParameterDescriptionJson();
  // The description goes out as tagged message -1, ahead of every value.
  SendArbitraryMsgFromDelegate(-1, static_cast<int>(description.size()), description.data());
  for (int i = 0; i < mNParams; ++i)
    SendParameterValueFromDelegate(i, GetParamNormalizedForDelegate(i), true);
}

void* WebViewEditorDelegate::OpenWindow(void* parent)
{
  return OpenWebView(parent, 0, 0, GetEditorWidth(), GetEditorHeight(), GetEditorScale());
}

void WebViewEditorDelegate::OnParentWindowResize(int width, int height)
{
  // A zero or negative size from the host is ignored.
  if (width <= 0 || height <= 0)
    return;
  SetEditorSize(width, height);
  SetWebViewBounds(0, 0, width, height, GetEditorScale());
}

void WebViewEditorDelegate::CloseEditorWindow()
{
  CloseWebView();
}

void WebViewEditorDelegate::SendMidiMsgFromDelegate(const IMidiMsg& msg)
{
  // Not keyed: each MIDI message is its own script and none replaces another.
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
  const nlohmann::json j = ParseJson(json);
  // A parse failure shows as a discarded value; anything but an object is ignored.
  if (j.is_discarded() || !j.is_object())
    return;
  auto msgIt = j.find("msg");
  if (msgIt == j.end() || !msgIt->is_string())
    return;
  const std::string msg = msgIt->get<std::string>();

  if (msg == "SPVFUI")
  {
    int idx = -1;
    auto v = j.find("value");
    if (!JsonInt(j, "paramIdx", idx) || idx < 0 || idx >= mNParams || v == j.end() || !v->is_number())
      return;
    const double value = v->get<double>();
    // Refused here because clamping would pass a NaN through.
    if (!std::isfinite(value))
      return;
    // A value of 1.5 from the page arrives as 1.0.
    SendParameterValueFromUI(idx, std::clamp(value, 0.0, 1.0));
  }
  else if (msg == "BPCFUI")
  {
    int idx = -1;
    if (JsonInt(j, "paramIdx", idx) && idx >= 0 && idx < mNParams)
      BeginInformHostOfParamChangeFromUI(idx);
  }
  else if (msg == "EPCFUI")
  {
    int idx = -1;
    if (JsonInt(j, "paramIdx", idx) && idx >= 0 && idx < mNParams)
      EndInformHostOfParamChangeFromUI(idx);
  }
  else if (msg == "SAMFUI")
  {
    int msgTag = 0;
    if (!JsonInt(j, "msgTag", msgTag))
      return;
    // Invalid Base64 passes on the bytes decoded before the fault.
    std::vector<uint8_t> bytes;
    auto d = j.find("data");
    if (d != j.end() && d->is_string())
      Base64Decode(d->get<std::string>(), bytes);
    // A missing or non-integer ctrlTag becomes kNoTag.
    SendArbitraryMsgFromUI(msgTag, JsonIntOr(j, "ctrlTag", kNoTag), static_cast<int>(bytes.size()),
                           bytes.empty() ? nullptr : bytes.data());
  }
  else if (msg == "SMMFUI")
  {
    int status = 0, data1 = 0, data2 = 0;
    if (!MidiByte(j, "statusByte", status) || !MidiByte(j, "dataByte1", data1) || !MidiByte(j, "dataByte2", data2))
      return;
    // The status byte is kept whole, while the data bytes are masked to 7 bits, so 200 arrives as
    // 72.
    IMidiMsg m(0, static_cast<uint8_t>(status), static_cast<uint8_t>(data1 & 0x7F), static_cast<uint8_t>(data2 & 0x7F));
    SendMidiMsgFromUI(m);
  }
  else if (msg == "SKPFUI")
  {
    std::string utf8;
    auto u = j.find("utf8");
    if (u != j.end() && u->is_string())
      utf8 = u->get<std::string>();
    // Only a JSON true sets a modifier; 1 or "true" count as false.
    auto flag = [&](const char* key)
    {
      auto it = j.find(key);
      return it != j.end() && it->is_boolean() && it->get<bool>();
    };
    // A missing keyCode is sent as 0, and a missing utf8 as an empty string.
    OnKeyDown(JsonIntOr(j, "keyCode", 0), utf8.c_str(), flag("S"), flag("A"), flag("C"));
  }
}

} // namespace iplug
