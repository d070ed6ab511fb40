#include "documents/DumpActions.h"

#include "core/DocumentHost.h"
#include "core/FileDialogs.h"
#include "core/OperationReply.h"
#include "core/UserFolders.h"

namespace odl
{

bool IsDumpTransferAction(const std::string& operation)
{
  return operation == "dumpCurrentToMidi" || operation == "requestMksBulkDump" || operation == "dumpMidFileStart" ||
         operation == "dumpMidFileCancel" || operation == "mksBulkDumpFormatChoice";
}

nlohmann::json RunDumpTransferAction(DocumentHost& plug, const std::string& operation, const nlohmann::json& request)
{
  // Both dialogs open in the user preset folder, owned by the editor's window.
  const DumpSaveDialog saveDialog = [&plug](const std::string& proposedName, std::filesystem::path& chosen)
  { return plug.GetFileDialogs().RunFileDialog(kDialogDump, true, UserDocumentsFolder(), proposedName, chosen); };
  // The page writes the converted patches into the folder with "bulkImportComplete",
  // which accepts only folders the picker handed out.
  const DumpFolderDialog folderDialog = [&plug](const std::string& title, std::filesystem::path& chosen)
  {
    if (!plug.GetFileDialogs().PickFolder(UserDocumentsFolder(), title, chosen))
      return false;
    plug.RememberPickedFolder(chosen);
    return true;
  };
  return plug.RunDumpPresetAction(operation, request, saveDialog, folderDialog);
}

} // namespace odl
