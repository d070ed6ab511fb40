#pragma once
// The preset actions that drive the MKS-80 dump transfers. The dispatcher of
// the preset actions routes them here; the hardware link carries them out.

#include <string>

#include <nlohmann/json.hpp>

namespace odl
{

class DocumentHost;

// "dumpCurrentToMidi", "requestMksBulkDump", "dumpMidFileStart",
// "dumpMidFileCancel", "mksBulkDumpFormatChoice".
bool IsDumpTransferAction(const std::string& operation);
// The reply to send now, or null when the transfer answers later.
nlohmann::json RunDumpTransferAction(DocumentHost& plug, const std::string& operation, const nlohmann::json& request);

} // namespace odl
