// Ondrel: the dispatcher of the page's tagged messages and the handlers that
// live in it (the kept editor state, web links, the manual). UI thread.

#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/JsonAccess.h"
#include "core/Logger.h"
#include "core/MsgTag.h"
#include "core/Ondrel.h"
#include "core/OperationReply.h"
#include "core/UserFolders.h"
#include "editor/UriLauncher.h"
#include "platform/ModuleFolder.h"

namespace odl
{

namespace
{
// Learnable indices are 0 to kLearnParamCount - 1, that is 0..188, minus the two reserved ones
// below. Learning and assigning refuse those two, but clearTarget can still clear them.
constexpr int kLearnParamCount = 189;
constexpr int kReservedToneUpper = 17;
constexpr int kReservedToneLower = 66;

// Copies exactly size bytes, so embedded zero bytes are kept. A null pointer or a size of zero or
// less gives an empty string.
std::string PayloadText(const void* data, int size)
{
  return (data && size > 0) ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
}

// A JSON integer (signed or unsigned); a number with a fraction is absent.
bool JsonInteger(const nlohmann::json& j, const char* key, int64_t& out)
{
  // A missing key or a non-integer value (3.5, "3") returns false and leaves out untouched, so
  // callers keep their preset default, such as -1.
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer())
    return false;
  // Unsigned values above INT64_MAX are refused instead of wrapping. For example,
  // 18446744073709551615 returns false rather than -1.
  if (it->is_number_unsigned())
  {
    const uint64_t v = it->get<uint64_t>();
    if (v > static_cast<uint64_t>(INT64_MAX))
      return false;
    out = static_cast<int64_t>(v);
    return true;
  }
  out = it->get<int64_t>();
  return true;
}

bool LearnableParam(int64_t idx)
{
  // Worked cases: 0 and 188 pass; 17, 66, 189 and -1 fail.
  return idx >= 0 && idx < kLearnParamCount && idx != kReservedToneUpper && idx != kReservedToneLower;
}

std::string JsonString(const nlohmann::json& j, const char* key)
{
  auto it = j.find(key);
  // A missing or non-string value gives an empty string, so a bad "op" matches no branch in
  // HandleMidiLearnRequest.
  return (it != j.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

bool JsonBool(const nlohmann::json& j, const char* key)
{
  auto it = j.find(key);
  // Only a JSON true counts; 1, "true" or a missing key all give false.
  return it != j.end() && it->is_boolean() && it->get<bool>();
}
} // namespace

bool Ondrel::OnMessage(int msgTag, int ctrlTag, int dataSize, const void* data)
{
  (void)ctrlTag;
  // A null pointer and a non-positive size both mean no payload. Then bytes is null and size is 0,
  // so handlers never receive a negative size.
  const bool present = data != nullptr && dataSize > 0;
  const auto* bytes = static_cast<const uint8_t*>(present ? data : nullptr);
  const int size = present ? dataSize : 0;

  // Returns true when the tag was handled. Unknown tags and a resize payload shorter than 8 bytes
  // return false.
  switch (msgTag)
  {
  case kMsgTagRequestInit:
    ODL_LOG("OnMessage[RequestInit]: re-sending initial state to UI");
    SendInitialStateToUI();
    return true;
  case kMsgTagBankState:
    HandleBankState(bytes, size);
    return true;
  // An empty preset action still gets an error reply, so a page dialog waiting for its operation's
  // result is answered.
  case kMsgTagPresetAction:
    if (present)
      HandlePresetAction(PayloadText(bytes, size));
    else
      SendJsonToUI(*this, kMsgTagPresetActionResult,
                   MakeOperationReply("unknown", "error", "Preset action payload is empty"));
    return true;
  case kMsgTagUIPrefs:
    if (present)
      SaveUIPrefs(PayloadText(bytes, size));
    else
    {
      // The reason is kept so that the next initial state logs why no preferences were sent. The
      // empty text then gives the scaling knob mode.
      mUIPrefs.clear();
      mUIPrefsNone = "the page cleared them";
    }
    // Runs on both branches, so the knob mode follows whatever text is kept; if SaveUIPrefs
    // refused the payload, the previous mode stays.
    ApplyKnobMode();
    return true;
  case kMsgTagClipboardWrite:
    if (present)
      SetClipboardText(PayloadText(bytes, size));
    return true;
  case kMsgTagClipboardReadRequest:
    SendClipboardTextToPage();
    return true;
  case kMsgTagMidiLearnRequest:
    if (present)
      HandleMidiLearnRequest(PayloadText(bytes, size));
    return true;
  // With no payload, the port list is only sent again and no port is selected.
  case kMsgTagMidiPortSelect:
    if (present)
      MidiPortSelect(PayloadText(bytes, size));
    else
      SendMidiPortList();
    return true;
  case kMsgTagMidiPortRefresh:
    SendMidiPortList();
    return true;
  case kMsgTagForwardKeyEvent:
    if (present)
      HandleForwardKeyEvent(PayloadText(bytes, size));
    return true;
  case kMsgTagOpenUrl:
    if (present)
      HandleOpenUrl(PayloadText(bytes, size));
    return true;
  case kMsgTagResizeEditor:
  {
    // Needs two int32 values; any bytes after the first 8 are ignored.
    if (size < 8)
    {
      ODL_LOG("OnMessage[ResizeEditor]: bad payload (size=%d)", size);
      return false;
    }
    int32_t w = 0, h = 0;
    // Uses memcpy rather than a cast because the payload bytes carry no alignment guarantee.
    std::memcpy(&w, bytes, 4); // little-endian, as the page writes them
    std::memcpy(&h, bytes + 4, 4);
    ResizeEditorFromPage(w, h);
    return true;
  }
  case kMsgTagOpenManualPdf:
    HandleOpenManualPdf(bytes, size);
    return true;
  default:
    return false;
  }
}

void Ondrel::HandleBankState(const uint8_t* data, int size)
{
  const bool effectEdition = mEdition == Edition::Effect;
  if (data && size > 0)
  {
    // A state the page could never get back is not kept: the previous one,
    // which it can, stays (and so do the size limits it set).
    if (!TaggedMessageFits(kMsgTagBankStateRestore, static_cast<size_t>(size)))
    {
      ODL_LOG("OnMessage[BankState]: refused %d bytes: too large to be sent back to the page; the previous state stays",
              size);
      return;
    }
    std::string text(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    const nlohmann::json j = ParseJson(text);
    // Unparsable or non-object text is still kept verbatim as the bank state, but with expanded
    // false.
    const bool expanded = !j.is_discarded() && j.is_object() && JsonBool(j, "expandedTones");
    {
      // The text and the flag change together under the lock, so GetExpandedTones and GetBankState
      // never see one without the other.
      std::lock_guard<std::mutex> lock(mBankStateMutex);
      mBankState = std::move(text);
      mExpandedTones = expanded;
    }
    // The effect edition's constraints ignore the flag. For the synth, the third argument is 1000
    // when expanded and 650 otherwise.
    if (effectEdition)
      SetSizeConstraints(900, 900, 200, 200);
    else
      SetSizeConstraints(910, 100000, expanded ? 1000 : 650, 100000);
    return;
  }
  // An empty message clears the state and sets the same constraints as a non-expanded state.
  std::lock_guard<std::mutex> lock(mBankStateMutex);
  mBankState.clear();
  mExpandedTones = false;
  if (effectEdition)
    SetSizeConstraints(900, 900, 200, 200);
  else
    SetSizeConstraints(910, 100000, 650, 100000);
}

bool Ondrel::GetExpandedTones() const
{
  std::lock_guard<std::mutex> lock(mBankStateMutex);
  return mExpandedTones;
}

void Ondrel::HandleMidiLearnRequest(const std::string& payload)
{
  const nlohmann::json j = ParseJson(payload);
  // A malformed payload is dropped without any reply to the page.
  if (j.is_discarded() || !j.is_object())
    return;
  const std::string op = JsonString(j, "op");
  int64_t paramIdx = -1;
  // paramIdx stays -1 when absent, which LearnableParam rejects.
  const bool haveParam = JsonInteger(j, "paramIdx", paramIdx);
  if (op == "setActive")
  {
    // Turning learning off also drops the target. Each state-changing op ends by sending the map
    // state so the page mirrors it.
    mLearnActive = JsonBool(j, "active");
    if (!mLearnActive)
      mLearnTarget = -1;
    SendMidiMapState();
  }
  else if (op == "selectTarget")
  {
    // An invalid index clears the target instead of keeping the old one.
    mLearnTarget = (haveParam && LearnableParam(paramIdx)) ? static_cast<int32_t>(paramIdx) : -1;
    SendMidiMapState();
  }
  else if (op == "assign")
  {
    int64_t cc = -1;
    // cc must be an integer from 0 to 127. The target is cleared even when the assignment is
    // refused: cc 128 assigns nothing and leaves the target at -1.
    if (haveParam && LearnableParam(paramIdx) && JsonInteger(j, "cc", cc) && cc >= 0 && cc <= 127)
      AssignMidiCc(static_cast<int>(paramIdx), static_cast<int>(cc));
    mLearnTarget = -1;
    SendMidiMapState();
  }
  else if (op == "clearTarget")
  {
    // This range check does not exclude 17 and 66, so those indices can still be cleared.
    if (haveParam && paramIdx >= 0 && paramIdx < kLearnParamCount)
      AssignMidiCc(static_cast<int>(paramIdx), -1);
    SendMidiMapState();
  }
  else if (op == "clearAll")
  {
    ClearMidiCcAssignments();
    SendMidiMapState();
  }
  else if (op == "save")
    SaveMidiMapFileAs();
  else if (op == "load")
    LoadMidiMapFile();
  else if (op == "setDefault")
    SaveDefaultMidiMap();
}

void Ondrel::HandleForwardKeyEvent(const std::string& payload)
{
  const nlohmann::json j = ParseJson(payload);
  if (j.is_discarded() || !j.is_object())
    return;
  int64_t keyCode = 0;
  // A missing or out-of-range keyCode becomes 0, for example 4294967296 gives 0, so the narrowing
  // cast below cannot change its value.
  if (!JsonInteger(j, "keyCode", keyCode) || keyCode < INT32_MIN || keyCode > INT32_MAX)
    keyCode = 0;
  ForwardKeyToHost(JsonString(j, "type"), JsonString(j, "key"), JsonString(j, "code"), static_cast<int>(keyCode),
                   JsonBool(j, "repeat"), JsonBool(j, "shiftKey"), JsonBool(j, "ctrlKey"), JsonBool(j, "altKey"),
                   JsonBool(j, "metaKey"));
}

void Ondrel::HandleOpenUrl(const std::string& payload)
{
  // Only http(s) URLs pass. Rejected ones are logged without the URL.
  if (!UriLauncher::IsAcceptedWebUrl(payload))
  {
    ODL_LOG("OnMessage[OpenUrl]: rejected non-http(s) url");
    return;
  }
  OpenWithTheDesktop(payload, "OnMessage[OpenUrl]");
}

void Ondrel::OpenWithTheDesktop(const std::string& uri, const char* logPrefix)
{
  // Read before Open, so the log after a start reports the refusals made before this call.
  const int refusedBefore = mUriLauncher->RefusedInARow();
  switch (mUriLauncher->Open(mUriOpener, uri))
  {
  case UriLauncher::Outcome::Started:
    if (refusedBefore > 0)
      ODL_LOG("%s: %d opening(s) asked for meanwhile were not made", logPrefix, refusedBefore);
    break;
  case UriLauncher::Outcome::NotStarted:
    ODL_LOG("%s: could not start %s", logPrefix, mUriOpener.c_str());
    break;
  case UriLauncher::Outcome::TooMany:
    // Once for a run of refusals; the count follows with the next opening.
    if (refusedBefore == 0)
      ODL_LOG("%s: not opened: too many openings at once (at most %d, then one a second, with at most %zu running)",
              logPrefix, UriLauncher::kBurst, UriLauncher::kMaxRunning);
    break;
  }
}

void Ondrel::HandleOpenManualPdf(const uint8_t* data, int size)
{
  // Payloads starting "ja" (such as "ja-JP") choose Japanese; anything else, including no payload,
  // gives English.
  const bool japanese = data && size >= 2 && data[0] == 'j' && data[1] == 'a';
  const std::string fileName = std::string("Ondrel-Manual-") + (japanese ? "ja" : "en") + ".pdf";
  // The bundle's resources first, then the user's documents.
  std::vector<std::filesystem::path> candidates;
  const std::string module = iplug::ModuleFolder();
  // An empty module folder skips the bundle candidate.
  if (!module.empty())
    candidates.push_back(std::filesystem::path(module) / ".." / "Resources" / fileName);
  candidates.push_back(DocumentsFolder() / "Ondrel" / fileName);
  for (const auto& candidate : candidates)
  {
    std::error_code ec;
    // symlink_status makes a dangling link count as present, so it is handed to the opener. A
    // status error reads as absent, and the next candidate is tried.
    if (std::filesystem::exists(std::filesystem::symlink_status(candidate, ec)))
    {
      OpenWithTheDesktop(candidate.string(), "OnMessage[OpenManualPdf]");
      return;
    }
  }
  // When no candidate exists, the failure is only logged and the page gets no reply.
  ODL_LOG("OnMessage[OpenManualPdf]: manual PDF not found (%s)", fileName.c_str());
}

} // namespace odl
