// Ondrel: the operations of other layers that the page's messages reach. Preset
// actions and the library go to the document layer. Until the remaining
// features join, each does the least the page can rely on: everything else
// does nothing.

#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/Logger.h"
#include "core/MsgTag.h"
#include "core/Ondrel.h"
#include "core/OperationReply.h"
#include "core/FileAccess.h"
#include "core/ParamIndex.h"
#include "core/UserFolders.h"
#include "documents/PresetActions.h"
#include "documents/PresetLibrary.h"
#include "documents/PresetLibraryWorker.h"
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
  SendPresetLibraryToNewPage(*this);
}

PresetLibraryWorker& Ondrel::GetPresetLibraryWorker()
{
  return *mPresetLibraryWorker;
}

void Ondrel::IdlePresetLibrary()
{
  DeliverPresetLibrary(*this);
}

} // namespace odl
