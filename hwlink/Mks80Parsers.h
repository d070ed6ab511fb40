#pragma once
// Parsers of the messages the program accepts from the MKS-80. Each returns
// its result by value and never reads outside [data, data + size). A silent
// rejection (ok false, no error text) means the message is not of that
// parser's kind; a malformed message of the kind gets exactly one error text,
// which the receive path logs verbatim. Pure functions, any thread.

#include <cstdint>

#include "hwlink/Mks80Messages.h"

namespace odl::hwlink
{

// IPR: F0 41 36 unit 20 level group {number value}... F7, any number of
// pairs; at most 64 changes are kept.
Mks80ParamChanges ParseIpr(const uint8_t* data, int32_t size);
// APR: a tone (48 values) or a patch (15 values) of one group.
Mks80ParamChanges ParseApr(const uint8_t* data, int32_t size);
// WSF, RQF, DAT, ACK, EOF, ERR, RJC.
Mks80BulkMessage ParseBulkMessage(const uint8_t* data, int32_t size);

// Appends the change of one device parameter to `result` (at most one
// entry). False when the group or level is not the device's; true when the
// value was stored or deliberately ignored (unmapped number, result full).
bool MapMks80Value(Mks80ParamChanges& result, uint8_t level, uint8_t group, uint8_t number, uint8_t value,
                   bool allowExtraLevel);

} // namespace odl::hwlink
