#include "core/HelperFileDialogs.h"

#include "core/FileDialogRequestJson.h"
#include "platform/EditorHelperBackend.h"

namespace odl
{

bool HelperFileDialogs::Show(const FileDialogRequest& request, std::filesystem::path& chosen)
{
  // Held for the whole wait: an editor closed meanwhile stops the helper
  // (the dialog answers "cancelled") but cannot free the backend under us.
  std::shared_ptr<iplug::IWebViewBackend> backend = mSource ? mSource() : nullptr;
  auto* helper = dynamic_cast<iplug::EditorHelperBackend*>(backend.get());
  if (!helper)
    return false;
  std::string path;
  if (!helper->RunDialog(EncodeFileDialogRequest(request), path))
    return false;
  chosen = path;
  return true;
}

} // namespace odl
