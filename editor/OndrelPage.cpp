// Ondrel: loading the embedded page into the web view and the initial state
// pushed to it after every load and on every RequestInit. UI thread.

#include <cstring>
#include <vector>

#include "core/Logger.h"
#include "core/Ondrel.h"
#include "core/OperationReply.h"
#include "core/UserFolders.h"
#include "core/FileAccess.h"
#include "core/MsgTag.h"
#include "editor/PageFile.h"
#include "platform/JsonParse.h"
#include "resources/IndexHtml.h"

namespace odl
{

namespace
{
// Shown when the build carries no page. A page from anywhere else (the
// working directory, say) would get the bridge's full rights, so none is
// looked for.
constexpr char kMissingPageHtml[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Ondrel</title></head>"
    "<body style=\"background:#1d2024;color:#e8e8e8;font:15px sans-serif;padding:24px\">"
    "<h1 style=\"font-size:20px\">The Ondrel editor page is missing</h1>"
    "<p>This build of Ondrel carries no editor page. Sound and automation work as usual; "
    "reinstall Ondrel to get the editor back.</p></body></html>";

// Window size, document and body sizes, the root's children, the page's first
// start-up error and the user agent, as JSON text.
constexpr char kViewportProbe[] =
    "JSON.stringify({iw:window.innerWidth,ih:window.innerHeight,dpr:window.devicePixelRatio,"
    "docW:document.documentElement.scrollWidth,docH:document.documentElement.scrollHeight,"
    "bodyW:document.body?document.body.scrollWidth:-1,bodyH:document.body?document.body.scrollHeight:-1,"
    "rootKids:document.getElementById('root')?document.getElementById('root').childNodes.length:-1,"
    "err:(typeof __odlFirstError!=='undefined'&&__odlFirstError!=null)?String(__odlFirstError):null,"
    "ua:navigator.userAgent})";

constexpr size_t kMaxReportedOperation = 200;
} // namespace

void Ondrel::EditorInitLoadPage()
{
  LoadIndexHtml();
}

void Ondrel::LoadIndexHtml()
{
  const std::string_view page = mPageBytes;
  if (page.empty())
  {
    ODL_LOG("LoadIndexHtml[Release]: no embedded page in this build: showing the built-in error page");
    LoadHTML(kMissingPageHtml);
    return;
  }
  ODL_LOG("LoadIndexHtml[Release]: embedded page %zu bytes", page.size());
  const std::filesystem::path folder =
      mPageFolderOverride.empty() ? UserDataFolder() / "web" : std::filesystem::path(mPageFolderOverride);
  const std::filesystem::path target = folder / "index.html";
  std::string error;
  if (PageFile::Extract(target, page, error) != PageFile::Outcome::WriteFailed)
  {
    std::error_code ec;
    const std::string path = PathToUtf8(std::filesystem::absolute(target, ec));
    ODL_LOG("LoadIndexHtml[Release]: LoadFile %s", path.c_str());
    LoadFile(path);
    return;
  }
  // Whatever lies at the path (nothing, an older build's page, a damaged
  // copy, a folder) is not this build's page and is never shown: the page
  // comes from memory, with the same bridge to the plug-in.
  ODL_LOG("LoadIndexHtml[Release]: disk extract failed (%s)", error.c_str());
  ODL_LOG("LoadIndexHtml[Release]: %s is not this build's page and cannot be written: showing the page from memory",
          PathToUtf8(target).c_str());
  LoadPageText(std::string(page));
}

void Ondrel::OnWebContentLoaded()
{
  ODL_LOG("OnWebContentLoaded");
  SendInitialStateToUI();
}

void Ondrel::SendInitialStateToUI()
{
  const bool effectEdition = mEdition == Edition::Effect;
  mPageHasInitialState = false;
  // 1. The parameter description, then every normalized value.
  SendParameterDescriptionAndValues();

  // 2. The edition.
  const char* variant = effectEdition ? "fx" : "synth";
  SendArbitraryMsgFromDelegate(kMsgTagPluginVariant, static_cast<int>(std::strlen(variant)), variant);

  // 3. A size correction decided before the page had loaded.
  if (!effectEdition && mDeferredResize.exchange(false))
  {
    const int w = mDeferredWidth.load(), h = mDeferredHeight.load();
    ODL_LOG("OnWebContentLoaded[VST3]: deferred host resize to %dx%d phys", w, h);
    EditorResize(w, h);
  }

  // 4. Every parameter's plain value: ParamRealValueRecord = int32 index,
  // float64 value, packed little-endian.
  std::vector<uint8_t> records(static_cast<size_t>(kNumParams) * 12);
  for (int i = 0; i < kNumParams; ++i)
  {
    const int32_t idx = i;
    const double value = ParamValue(i);
    std::memcpy(records.data() + static_cast<size_t>(i) * 12, &idx, 4);
    std::memcpy(records.data() + static_cast<size_t>(i) * 12 + 4, &value, 8);
  }
  SendArbitraryMsgFromDelegate(kMsgTagParamRealValue, static_cast<int>(records.size()), records.data());

  // 5. The kept editor state, copied under its lock and sent without it.
  const std::string bank = GetBankState();
  if (!bank.empty())
  {
    if (SendArbitraryMsgFromDelegate(kMsgTagBankStateRestore, static_cast<int>(bank.size()), bank.data()))
      ODL_LOG("BankStateRestore sent: %zu bytes", bank.size());
    else
      ODL_LOG("BankStateRestore not sent: %zu bytes, too large for one call to the page", bank.size());
  }
  else
    ODL_LOG("BankStateRestore skipped (empty)");

  // 6. The preset library (the effect edition has none).
  if (!effectEdition)
    RefreshPresetLibrary();

  // 7. UI preferences.
  if (!mUIPrefs.empty())
  {
    if (SendArbitraryMsgFromDelegate(kMsgTagUIPrefs, static_cast<int>(mUIPrefs.size()), mUIPrefs.data()))
      ODL_LOG("UIPrefs sent: %zu bytes", mUIPrefs.size());
    else
      ODL_LOG("UIPrefs not sent: %zu bytes, too large for one call to the page", mUIPrefs.size());
  }
  else
    ODL_LOG("UIPrefs: none sent: %s", mUIPrefsNone.c_str());

  // 8, 9. MIDI ports and the controller map.
  SendMidiPortList();
  SendMidiMapState();

  // 10. The viewport probe, logged when it answers.
  SendScript(kViewportProbe, [this](const char* result) { LogViewportProbe(result); });
}

void Ondrel::LogViewportProbe(const char* result)
{
  ODL_LOG("Viewport: %s", result ? result : "(null)");
  mPageHasInitialState = result != nullptr;
}

void Ondrel::OnScriptDropped(size_t scriptLength, int msgTag, int dataSize, const void* data)
{
  ODL_LOG("SendScript: dropped a call of %zu characters (limit %d, tag %d)", scriptLength, GetMaxJSStringLength(),
          msgTag);
  if (msgTag != kMsgTagPresetActionResult)
    return;
  // A page dialog waits for the reply to its operation: give it a short one.
  std::string operation = "unknown";
  if (data && dataSize > 0)
  {
    const nlohmann::json j =
        iplug::ParseJson(std::string_view(static_cast<const char*>(data), static_cast<size_t>(dataSize)));
    if (j.is_object())
    {
      auto it = j.find("operation");
      if (it != j.end() && it->is_string() && !it->get_ref<const std::string&>().empty() &&
          it->get_ref<const std::string&>().size() <= kMaxReportedOperation)
        operation = it->get<std::string>();
    }
  }
  SendJsonToUI(*this, kMsgTagPresetActionResult,
               MakeOperationReply(operation, "error", "The reply is too large for the editor page"));
}

} // namespace odl
