/*
 * Decodes incoming MKS-80 SysEx into program parameter changes (IPR, APR) or into checked
 * bulk-transfer frames (WSF, RQF, DAT and the handshakes). ParseIpr and ParseApr validate the
 * frame byte by byte and hand each (number, value) pair to MapMks80Value. That function looks the
 * number up in the tone, patch or extra table, shifts it to the lower copy for group 2, and
 * decodes the value. Every parser returns ok false with a null error when the bytes are not its
 * message type, and ok false with an error text when they are but are malformed.
 */
#include "hwlink/Mks80Parsers.h"

#include "hwlink/Mks80ParamTables.h"

namespace odl::hwlink
{

namespace
{
void Store(Mks80ParamChanges& result, int32_t paramIdx, double value)
{
  if (result.count >= kMaxParamChanges)
    return; // dropped: the result is full
  result.entries[static_cast<size_t>(result.count)] = {paramIdx, value};
  ++result.count;
}

Mks80ParamChanges Fail(Mks80ParamChanges result, const char* error)
{
  // Entries already stored stay in the array, but a count of 0 hides them, so a malformed message
  // never applies part of its changes.
  result.ok = false;
  result.count = 0;
  result.error = error;
  return result;
}
} // namespace

bool MapMks80Value(Mks80ParamChanges& result, uint8_t level, uint8_t group, uint8_t number, uint8_t value,
                   bool allowExtraLevel)
{
  // false means the message itself is wrong (a bad group, or an unknown or disallowed level) and
  // makes the caller fail. true also covers an unknown number or a row without a counterpart, and
  // those store nothing.
  if (group != 1 && group != 2)
    return false;
  if (level == kMks80LevelTone)
  {
    if (number >= kMks80ToneParams)
      return true;
    const Mks80ParamMapRow& row = Mks80ToneParamTable[number];
    if (row.paramIdx < 0 || row.decode == nullptr)
      return true;
    // Group 2 shifts to the lower tone: number 25 (index 30) in group 2 stores index 79.
    Store(result, group == 2 ? row.paramIdx + kMks80LowerToneOffset : row.paramIdx, row.decode(value));
    return true;
  }
  if (level == kMks80LevelPatch)
  {
    if (number >= kMks80PatchParams)
      return true;
    const Mks80ParamMapRow& row = Mks80PatchParamTable[number];
    if (row.paramIdx < 0 || row.decode == nullptr)
      return true;
    // Only indices 6..16 have lower copies: number 6 (index 8) in group 2 stores 172, while number
    // 0 (index 3) stores 3 in both groups.
    const int32_t idx =
        (group == 2 && HasLowerPatchCopy(row.paramIdx)) ? row.paramIdx + kMks80LowerPatchOffset : row.paramIdx;
    Store(result, idx, row.decode(value));
    return true;
  }
  // The extra level is accepted only when the caller allows it; ParseIpr does, ParseApr does not.
  if (!allowExtraLevel || level != kMks80LevelExtra)
    return false;
  if (number >= kMks80ExtraParams)
    return true;
  const Mks80ParamMapRow& row = Mks80ExtraParamTable[number];
  if (row.paramIdx < 0 || row.decode == nullptr)
    return true;
  Store(result, row.paramIdx, row.decode(value));
  return true;
}

Mks80ParamChanges ParseIpr(const uint8_t* data, int32_t size)
{
  Mks80ParamChanges result;
  // A frame that is not an IPR at all returns ok false with a null error, which the caller can
  // tell apart from a failed IPR.
  if (data == nullptr || size < 9 || data[0] != kSysExStart || data[1] != kRolandId || data[2] != kOpIpr)
    return result; // not an IPR
  if (data[3] >= 0x10)
    return Fail(result, "IPR: unit byte has high nibble set");
  if (data[4] != kMks80FormatType)
    return Fail(result, "IPR: format type byte is not 0x20");
  if (data[size - 1] != kSysExEnd)
    return Fail(result, "IPR: missing F7 terminator");
  // An IPR is 7 header bytes, pairs of 2 and the F7, so 8 + 2n bytes; combined with the size of at
  // least 9, this means at least 10 bytes and one pair.
  if (size % 2 != 0)
    return Fail(result, "IPR: odd (param,value) payload length");
  if (data[6] != 1 && data[6] != 2)
    return Fail(result, "IPR: unknown group byte (want 0x01/0x02)");
  const uint8_t level = data[5];
  const uint8_t group = data[6];
  // Pair k is bytes 7 + 2k and 8 + 2k; its second byte lies before the F7.
  for (int32_t k = 0; 8 + 2 * k < size - 1; ++k)
  {
    if (result.count >= kMaxParamChanges)
      break; // full: later pairs are not examined
    // For example, 12 bytes give pairs at bytes 7/8 and 9/10, with the F7 at 11.
    const uint8_t number = data[7 + 2 * k];
    const uint8_t value = data[8 + 2 * k];
    // Each examined pair is checked before it is mapped, so a bad byte in a later pair still fails
    // the whole message.
    if (number >= 0x80 || value >= 0x80)
      return Fail(result, "IPR: data byte >= 0x80");
    if (!MapMks80Value(result, level, group, number, value, true))
      return Fail(result, "IPR: unknown level byte (want 0x20/0x30/0x40)");
  }
  result.ok = true;
  return result;
}

Mks80ParamChanges ParseApr(const uint8_t* data, int32_t size)
{
  Mks80ParamChanges result;
  if (data == nullptr || size < 8 || data[0] != kSysExStart || data[1] != kRolandId || data[2] != kOpApr)
    return result; // not an APR
  if (data[3] >= 0x10)
    return Fail(result, "APR: unit byte has high nibble set");
  if (data[4] != kMks80FormatType)
    return Fail(result, "APR: format type byte is not 0x20");
  if (data[size - 1] != kSysExEnd)
    return Fail(result, "APR: missing F7 terminator");
  if (data[6] != 1 && data[6] != 2)
    return Fail(result, "APR: unknown group byte (want 0x01/0x02)");
  const uint8_t level = data[5];
  int32_t n = 0;
  if (level == kMks80LevelTone)
    n = kMks80ToneParams;
  else if (level == kMks80LevelPatch)
    n = kMks80PatchParams;
  else
    return Fail(result, "APR: unknown level byte (want 0x20/0x30)");
  // The length must be exact: 48 + 8 = 56 for tone and 15 + 8 = 23 for patch, matching what the
  // builders produce; 48 values fit within kMaxParamChanges (64), so none is dropped.
  if (size != n + 8)
    return Fail(result, "APR: value count mismatch (want 48 tone / 15 patch)");
  for (int32_t k = 0; k < n; ++k)
  {
    const uint8_t value = data[7 + k];
    if (value >= 0x80)
      return Fail(result, "APR: data byte >= 0x80");
    // The value's position k is the device parameter number, and the group byte passes through to
    // pick upper or lower indices.
    if (!MapMks80Value(result, level, data[6], static_cast<uint8_t>(k), value, false))
      return Fail(result, "APR: unknown level byte (want 0x20/0x30)");
  }
  result.ok = true;
  return result;
}

namespace
{
bool IsBulkOpcode(uint8_t op)
{
  switch (op)
  {
  case kOpWsf:
  case kOpRqf:
  case kOpDat:
  case kOpAck:
  case kOpEof:
  case kOpErr:
  case kOpRjc:
    return true;
  default:
    return false;
  }
}

Mks80BulkMessage BulkFail(Mks80BulkMessage m, const char* error)
{
  m.ok = 0;
  m.error = error;
  return m;
}
} // namespace

Mks80BulkMessage ParseBulkMessage(const uint8_t* data, int32_t size)
{
  Mks80BulkMessage m;
  // Framing and opcode are checked first, so only a framed bulk opcode gets an error text;
  // anything else returns all zeros and a null error.
  if (data == nullptr || size < 6 || data[0] != kSysExStart || data[1] != kRolandId || data[size - 1] != kSysExEnd ||
      !IsBulkOpcode(data[2]))
    return m; // not a handshake message
  // opcode is set before the unit check, so a unit failure reports the opcode with unit 0.
  m.opcode = data[2];
  if (data[3] >= 0x10)
    return BulkFail(m, "unit byte has high nibble set");
  m.unit = data[3];
  m.format = data[4];
  if (m.opcode == kOpDat)
  {
    if (size != kDatBytes)
      return BulkFail(m, "DAT length != 255");
    if (m.format != kMks80FormatType && m.format != kMks80FormatTypeAlt)
      return BulkFail(m, "DAT format type unsupported (want 0x20)");
    // Bytes are copied as they are summed, so on a bad data byte, data holds only the bytes before
    // it and that byte.
    unsigned sum = 0;
    for (int k = 0; k < kDatDataBytes; ++k)
    {
      const uint8_t b = data[5 + k];
      m.data[static_cast<size_t>(k)] = b;
      sum += b;
      if (b >= 0x80)
        return BulkFail(m, "DAT data byte >= 0x80");
    }
    m.checksum = data[253];
    if (m.checksum >= 0x80)
      return BulkFail(m, "DAT checksum byte >= 0x80");
    // The 248 data bytes plus the checksum must sum to a multiple of 128: data summing to 300 (300
    // mod 128 = 44) needs checksum 84.
    if (((sum + m.checksum) & 0x7F) != 0)
      return BulkFail(m, "DAT checksum mismatch");
    m.ok = 1;
    return m;
  }
  // Only DAT accepts the alternate format byte; every other bulk opcode needs 0x20.
  if (m.format != kMks80FormatType)
    return BulkFail(m, "format type byte is not 0x20");
  if (m.opcode == kOpWsf || m.opcode == kOpRqf)
  {
    if (size != kFileRequestBytes)
      return BulkFail(m, "WSF/RQF length != 13");
    for (size_t k = 0; k < kMks80FileName.size(); ++k)
      if (data[5 + k] != kMks80FileName[k])
        return BulkFail(m, "WSF/RQF file name != 'MKS-80'");
    if (data[11] != 0x00)
      return BulkFail(m, "WSF/RQF checksum byte != 0x00");
    m.checksum = 0;
    m.ok = 1;
    return m;
  }
  // What remains is ACK, EOF, ERR or RJC, which carry no body and must be exactly 6 bytes.
  if (size != kHandshakeBytes)
    return BulkFail(m, "ACK/EOF/ERR/RJC length != 6");
  m.ok = 1;
  return m;
}

} // namespace odl::hwlink
