#include "documents/DumpActions.h"

#include "core/OperationReply.h"

namespace odl
{

bool IsDumpTransferAction(const std::string& operation)
{
  return operation == "dumpCurrentToMidi" || operation == "requestMksBulkDump" || operation == "dumpMidFileStart" ||
         operation == "dumpMidFileCancel" || operation == "mksBulkDumpFormatChoice";
}

nlohmann::json RunDumpTransferAction(Ondrel& plug, const std::string& operation, const nlohmann::json& request)
{
  (void)plug;
  (void)request;
  return MakeOperationReply(operation, "error", "MKS-80 dump transfers are not available");
}

} // namespace odl
