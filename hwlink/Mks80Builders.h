#pragma once
// Builders of the messages the program sends to the MKS-80. Each writes into
// the caller's buffer and returns the number of bytes written, or 0 (nothing
// written) when the buffer is null or smaller than the message, or the
// message cannot be built. Pure functions, any thread; no allocation.

#include <cstdint>

#include "hwlink/Mks80Messages.h"

namespace odl::hwlink
{

// One parameter as IPR (10 bytes). 0 for an index without a device
// counterpart (the tone block's "Reserved", anything outside the tables).
int32_t BuildIpr(int32_t paramIdx, uint8_t unit, Mks80ParamGetter getter, void* context, uint8_t* buffer,
                 int32_t capacity);
// The 15 patch values of group 1 (upper) or 2 (lower), 23 bytes.
int32_t BuildAprPatch(uint8_t group, uint8_t unit, Mks80ParamGetter getter, void* context, uint8_t* buffer,
                      int32_t capacity);
// The 48 tone values, 56 bytes. The getter is always asked for the upper
// tone's index; a caller that sends the lower tone reads index + 49.
int32_t BuildAprTone(uint8_t group, uint8_t unit, Mks80ParamGetter getter, void* context, uint8_t* buffer,
                     int32_t capacity);
int32_t BuildProgramNumber(uint8_t unit, uint8_t program, uint8_t* buffer, int32_t capacity);
int32_t BuildRqf(uint8_t unit, uint8_t* buffer, int32_t capacity);
int32_t BuildWsf(uint8_t unit, uint8_t* buffer, int32_t capacity);
int32_t BuildEof(uint8_t unit, uint8_t* buffer, int32_t capacity);
// ACK, EOF, ERR or RJC: F0 41 opcode unit 20 F7 (6 bytes).
int32_t BuildHandshake(uint8_t opcode, uint8_t unit, uint8_t* buffer, int32_t capacity);

} // namespace odl::hwlink
