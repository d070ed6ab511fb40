#pragma once
// Replies to the page's requests and the one way JSON messages leave for the
// page. UI thread only.

#include <string>

#include <nlohmann/json.hpp>

#include "core/MsgTag.h"

namespace iplug
{
class IEditorDelegate;
}

namespace odl
{

// {"operation": operation, "status": status} and "message" when not empty.
nlohmann::json MakeOperationReply(const std::string& operation, const std::string& status, const std::string& message);

// Compact JSON (keys sorted, raw UTF-8, invalid sequences replaced) handed to
// the page as an arbitrary message with the tag.
void SendJsonToUI(iplug::IEditorDelegate& plug, int msgTag, const nlohmann::json& value);

// The compact text SendJsonToUI sends.
std::string SerializeJsonForUI(const nlohmann::json& value);

// The length of the script call that carries a payload of this many bytes to
// the page as the tagged message msgTag: SAMFD with the tag, the announced
// length and the payload in Base64 (the web-view delegate's own measure).
size_t TaggedMessageScriptLength(int msgTag, size_t payloadBytes);

} // namespace odl
