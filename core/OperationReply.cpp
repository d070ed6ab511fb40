#include "core/OperationReply.h"

#include <cstdio>

#include "platform/IEditorDelegate.h"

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
  const size_t base64 = 4 * ((payloadBytes + 2) / 3);
  char head[64];
  const int n = std::snprintf(head, sizeof(head), "SAMFD(%d, %zu, '')", msgTag, base64 == 0 ? 0 : base64 + 1);
  return base64 + static_cast<size_t>(n > 0 ? n : 0);
}

void SendJsonToUI(iplug::IEditorDelegate& plug, int msgTag, const nlohmann::json& value)
{
  const std::string text = SerializeJsonForUI(value);
  plug.SendArbitraryMsgFromDelegate(msgTag, static_cast<int>(text.size()), text.data());
}

} // namespace odl
