// Ondrel: the operations of other layers that the page's messages reach. Preset
// actions and the library go to the document layer. Until the remaining
// features join, each does the least the page can rely on: the lists the page
// asks for are sent empty (there are no ports or learned controllers to
// report), and everything else does nothing.

#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/Logger.h"
#include "core/Ondrel.h"
#include "core/OperationReply.h"
#include "core/FileAccess.h"
#include "core/ParamIndex.h"
#include "core/UserFolders.h"
#include "documents/PresetActions.h"
#include "documents/PresetLibrary.h"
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
  // The member names hide the document layer's free functions.
  odl::HandlePresetAction(*this, payload);
}

void Ondrel::RefreshPresetLibrary()
{
  odl::RefreshPresetLibrary(*this);
}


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
