#pragma once
// FileDialogRequestJson: a FileDialogRequest as the JSON object that the
// plug-in sends to the editor helper, and back. Texts stay UTF-8 as they are;
// the owner window does not travel (the helper's chooser is modal to the
// helper's own editor window).
//   {"folder":false,"save":true,"filters":[["Ondrel Patch (*.onp)","*.onp"],...],
//    "extension":"onp","initialFolder":"/home/u/Ondrel","fileName":"Init.onp","title":""}

#include <string>

#include "core/FileDialogs.h"

namespace odl
{

std::string EncodeFileDialogRequest(const FileDialogRequest& request);
// False (request untouched) when the text is not such an object.
bool DecodeFileDialogRequest(const std::string& json, FileDialogRequest& request);

} // namespace odl
