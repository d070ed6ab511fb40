#pragma once
// The preset actions of the editor page (PresetAction): one JSON object whose
// "operation" names what to do. Each is answered with one OperationReply
// (PresetActionResult); the library listing goes out as PresetLibrary. UI
// thread; the file dialogs are modal there.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace odl
{

class DocumentHost;

struct PresetActionOutcome
{
  // The reply (PresetActionResult); null when the operation sends none.
  nlohmann::json reply;
  // Send the library listing after the reply.
  bool refreshLibrary = false;
};

// Parses and runs one preset action against the user preset folder.
PresetActionOutcome RunPresetAction(DocumentHost& plug, const std::string& payload);
// RunPresetAction, then the reply and the listing go to the page.
void HandlePresetAction(DocumentHost& plug, const std::string& payload);

// Writes the document as <folder>/<sanitized name>.onp (through a temporary
// file); false, writing nothing, when the sanitized name is empty. On failure
// `error` (when given) says why: the writer's text, or "Invalid patch name: "
// and the name as sent.
bool SavePatchDocument(const std::filesystem::path& folder, const std::string& name, const nlohmann::json& document,
                       std::string* error = nullptr);
// The text without "/", "\", ":", "*", "?", the double quote, "<", ">", "|"
// and NUL bytes.
std::string SanitizeFileName(const std::string& text);
// Replaces an extension other than ".onp" (any ASCII case) by ".onp".
void ForceDocumentExtension(std::filesystem::path& path);
// True when a reply reaches the page whole: one script call holds its Base64 text.
bool FitsOneScriptCall(const nlohmann::json& reply, int msgTag);

} // namespace odl
