// Ondrel: the operations of other layers that the page's messages reach. Preset
// actions and the library go to the document layer. Until the remaining
// features join, each does the least the page can rely on: everything else
// does nothing.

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

void Ondrel::SetClipboardText(const std::string& text)
{
  (void)text;
}

std::string Ondrel::GetClipboardText()
{
  return std::string();
}

void Ondrel::ForwardKeyToHost(const std::string& type, const std::string& key, const std::string& code, int keyCode,
                              bool repeat, bool shift, bool ctrl, bool alt, bool meta)
{
  (void)type;
  (void)key;
  (void)code;
  (void)keyCode;
  (void)repeat;
  (void)shift;
  (void)ctrl;
  (void)alt;
  (void)meta;
}

void Ondrel::ResizeEditorFromPage(int width, int height)
{
  (void)width;
  (void)height;
}

} // namespace odl
