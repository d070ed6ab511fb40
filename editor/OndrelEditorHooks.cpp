// Ondrel: the operations of later features that the page's messages reach.
// Until those features join, each does the least the page can rely on:
// unknown preset actions are answered as unsupported, the lists the page
// asks for are sent empty (there are no ports, library entries or learned
// controllers to report), and everything else does nothing.

#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/Logger.h"
#include "core/Ondrel.h"
#include "core/OperationReply.h"
#include "core/FileAccess.h"
#include "core/ParamIndex.h"
#include "core/UserFolders.h"
#include "editor/MsgTag.h"
#include "resources/IndexHtml.h"

namespace odl
{

void Ondrel::InitEditorBridge()
{
  mPageBytes = IndexHtml();
  SetEnableDevTools(false);
  SetEnableDefaultContextMenus(false);
  SetEditorInitFunc([this] { EditorInitLoadPage(); });
}

void Ondrel::HandlePresetAction(const std::string& payload)
{
  const nlohmann::json j = nlohmann::json::parse(payload, nullptr, false);
  if (j.is_discarded() || !j.is_object())
  {
    SendJsonToUI(*this, kMsgTagPresetActionReply,
                 MakeOperationReply("unknown", "error", "Failed to parse preset action JSON"));
    return;
  }
  auto it = j.find("operation");
  std::string operation = (it != j.end() && it->is_string()) ? it->get<std::string>() : std::string();
  if (operation == "refreshLibrary")
  {
    RefreshPresetLibrary();
    return;
  }
  SendJsonToUI(*this, kMsgTagPresetActionReply,
               MakeOperationReply(operation.empty() ? "unknown" : operation, "error", "Unsupported preset action"));
}

void Ondrel::RefreshPresetLibrary()
{
  nlohmann::json library = {{"presetRoot", PathToUtf8(DocumentsFolder() / "Ondrel")},
                            {"patches", nlohmann::json::array()}};
  SendJsonToUI(*this, kMsgTagPresetLibraryList, library);
}

void Ondrel::SaveUIPrefs(const std::string& text)
{
  mUIPrefs = text;
}

void Ondrel::ApplyKnobMode() {}

void Ondrel::AssignMidiCc(int paramIdx, int cc)
{
  (void)paramIdx;
  (void)cc;
}

void Ondrel::ClearMidiCcAssignments() {}

void Ondrel::SendMidiMapState()
{
  nlohmann::json assignments = nlohmann::json::object();
  for (int i = 0; i < kNumSynthParams; ++i)
  {
    const int cc = GetParam(kCcMapBase + i)->Int();
    if (cc >= 0 && cc <= 127)
      assignments[std::to_string(i)] = cc;
  }
  SendJsonToUI(*this, kMsgTagMidiLearnMapState,
               {{"active", mLearnActive}, {"selectedParamIdx", mLearnTarget}, {"assignments", assignments}});
}

void Ondrel::SaveMidiMapFileAs() {}

void Ondrel::LoadMidiMapFile() {}

void Ondrel::SaveDefaultMidiMap() {}

void Ondrel::MidiPortSelect(const std::string& payload)
{
  (void)payload;
  SendMidiPortList(false);
}

void Ondrel::SendMidiPortList(bool reportFailure)
{
  (void)reportFailure;
  SendJsonToUI(*this, kMsgTagMidiPortList,
               {{"inputs", nlohmann::json::array()},
                {"outputs", nlohmann::json::array()},
                {"selectedIn", ""},
                {"selectedOut", ""}});
}

} // namespace odl
