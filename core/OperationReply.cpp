/*
 * Builds the operation replies the page receives and sends any JSON to the page through the editor
 * delegate as a tagged arbitrary message. SerializeJsonForUI makes the text, so what is sent is
 * always what that function gives. TaggedMessageScriptLength defers its measure to the web-view
 * delegate.
 */
#include "core/OperationReply.h"

#include "platform/IEditorDelegate.h"
#include "platform/WebViewEditorDelegate.h"

namespace odl
{

nlohmann::json MakeOperationReply(const std::string& operation, const std::string& status, const std::string& message)
{
  nlohmann::json reply = nlohmann::json::object();
  reply["operation"] = operation;
  reply["status"] = status;
  if (!message.empty())
    reply["message"] = message;
  return reply;
}

std::string SerializeJsonForUI(const nlohmann::json& value)
{
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

size_t TaggedMessageScriptLength(int msgTag, size_t payloadBytes)
{
  return iplug::WebViewEditorDelegate::TaggedMessageScriptLength(msgTag, payloadBytes);
}

void SendJsonToUI(iplug::IEditorDelegate& plug, int msgTag, const nlohmann::json& value)
{
  const std::string text = SerializeJsonForUI(value);
  plug.SendArbitraryMsgFromDelegate(msgTag, static_cast<int>(text.size()), text.data());
}

} // namespace odl
