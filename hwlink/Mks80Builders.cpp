/*
 * Writes the MKS-80 messages the program sends into caller buffers: parameter changes as IPR or
 * APR, the program number, the file requests (RQF, WSF) and the short handshakes. Every builder
 * first checks the buffer with Fits, then writes the shared five-byte header and its body, and
 * returns the byte count or 0. Parameter values come from the caller's getter as normalized
 * values, and the table rows' encoders turn them into 7-bit data bytes. FindIprTarget picks the
 * table, level, group and device number for a single program index.
 */
#include "hwlink/Mks80Builders.h"

#include "hwlink/Mks80ParamTables.h"

namespace odl::hwlink
{

namespace
{
bool Fits(const uint8_t* buffer, int32_t capacity, int32_t length)
{
  // A null buffer or one shorter than the message fails; a larger capacity is fine, and only
  // `length` bytes are written.
  return buffer != nullptr && capacity >= length;
}

// F0 41 opcode unit 20: the five bytes every message starts with.
void WriteHeader(uint8_t* buffer, uint8_t opcode, uint8_t unit)
{
  buffer[0] = kSysExStart;
  buffer[1] = kRolandId;
  buffer[2] = opcode;
  // Only the low nibble of the unit is sent, so unit 0x13 goes out as 0x03.
  buffer[3] = static_cast<uint8_t>(unit & 0x0F);
  buffer[4] = kMks80FormatType;
}

uint8_t EncodeRow(const Mks80ParamMapRow& row, int32_t paramIdx, Mks80ParamGetter getter, void* context)
{
  // The encoder's result is masked to 7 bits, as every SysEx data byte must be below 0x80.
  return static_cast<uint8_t>(row.encode(getter(paramIdx, context)) & 0x7F);
}

struct IprTarget
{
  const Mks80ParamMapRow* row = nullptr;
  uint8_t number = 0;
  uint8_t level = 0;
  uint8_t group = 1;
};

template <size_t N>
const Mks80ParamMapRow* FindRow(const std::array<Mks80ParamMapRow, N>& table, int32_t key, uint8_t& number)
{
  // The row's position is the device parameter number; the first row with the key and an encoder
  // wins, and a row without an encoder is never matched.
  for (size_t r = 0; r < N; ++r)
  {
    if (table[r].paramIdx == key && table[r].encode != nullptr)
    {
      number = static_cast<uint8_t>(r);
      return &table[r];
    }
  }
  return nullptr;
}

IprTarget FindIprTarget(int32_t paramIdx)
{
  IprTarget t;
  // Indices 17..114 are tone parameters; from 66 on they belong to the lower tone and are looked
  // up under index - 49. For example, 79 becomes 30, which is tone row 25, sent as level 0x20,
  // group 2, number 25.
  if (paramIdx >= 17 && paramIdx <= 114)
  {
    const bool lower = paramIdx >= 66;
    t.level = kMks80LevelTone;
    t.group = lower ? 2 : 1;
    t.row = FindRow(Mks80ToneParamTable, lower ? paramIdx - kMks80LowerToneOffset : paramIdx, t.number);
    return t; // the tone block's "Reserved" has no row
  }
  // Lower patch copies 170..180 map back to the upper 6..16: 172 becomes 8, which is patch row 6
  // in group 2. An index not found among the patch rows falls to the extra level, where it is
  // always group 1; for example, 168 is extra row 3.
  const bool lowerPatch = paramIdx >= 170 && paramIdx <= 180;
  t.level = kMks80LevelPatch;
  t.group = lowerPatch ? 2 : 1;
  t.row = FindRow(Mks80PatchParamTable, lowerPatch ? paramIdx - kMks80LowerPatchOffset : paramIdx, t.number);
  if (t.row)
    return t;
  t.level = kMks80LevelExtra;
  t.group = 1;
  t.row = FindRow(Mks80ExtraParamTable, paramIdx, t.number);
  return t;
}
} // namespace

int32_t BuildIpr(int32_t paramIdx, uint8_t unit, Mks80ParamGetter getter, void* context, uint8_t* buffer,
                 int32_t capacity)
{
  if (!Fits(buffer, capacity, kIprBuiltBytes) || getter == nullptr || paramIdx < 0)
    return 0;
  const IprTarget t = FindIprTarget(paramIdx);
  if (!t.row)
    return 0;
  WriteHeader(buffer, kOpIpr, unit);
  buffer[5] = t.level;
  buffer[6] = t.group;
  buffer[7] = static_cast<uint8_t>(t.number & 0x7F);
  // The getter is asked for paramIdx itself, so a lower-tone or lower-patch index reads the lower
  // value, while the encoder comes from the matching upper row.
  buffer[8] = EncodeRow(*t.row, paramIdx, getter, context);
  buffer[9] = kSysExEnd;
  return kIprBuiltBytes;
}

int32_t BuildAprPatch(uint8_t group, uint8_t unit, Mks80ParamGetter getter, void* context, uint8_t* buffer,
                      int32_t capacity)
{
  if (!Fits(buffer, capacity, kAprPatchBytes) || getter == nullptr || (group != 1 && group != 2))
    return 0;
  WriteHeader(buffer, kOpApr, unit);
  buffer[5] = kMks80LevelPatch;
  buffer[6] = group;
  // Body bytes 7..21 hold rows 0..14, followed by F7 at byte 22; the row without a counterpart
  // sends 0, which keeps every later value at its device position.
  for (int r = 0; r < kMks80PatchParams; ++r)
  {
    const Mks80ParamMapRow& row = Mks80PatchParamTable[static_cast<size_t>(r)];
    uint8_t value = 0;
    if (row.paramIdx >= 0 && row.encode != nullptr)
    {
      const int32_t idx =
          (group == 2 && HasLowerPatchCopy(row.paramIdx)) ? row.paramIdx + kMks80LowerPatchOffset : row.paramIdx;
      value = EncodeRow(row, idx, getter, context);
    }
    buffer[7 + r] = value;
  }
  buffer[kAprPatchBytes - 1] = kSysExEnd;
  return kAprPatchBytes;
}

int32_t BuildAprTone(uint8_t group, uint8_t unit, Mks80ParamGetter getter, void* context, uint8_t* buffer,
                     int32_t capacity)
{
  if (!Fits(buffer, capacity, kAprToneBytes) || getter == nullptr || (group != 1 && group != 2))
    return 0;
  WriteHeader(buffer, kOpApr, unit);
  buffer[5] = kMks80LevelTone;
  buffer[6] = group;
  for (int r = 0; r < kMks80ToneParams; ++r)
  {
    const Mks80ParamMapRow& row = Mks80ToneParamTable[static_cast<size_t>(r)];
    // The 48 values go in bytes 7..54, with F7 at 55; every tone row has an encoder, so no row is
    // skipped.
    buffer[7 + r] = EncodeRow(row, row.paramIdx, getter, context);
  }
  buffer[kAprToneBytes - 1] = kSysExEnd;
  return kAprToneBytes;
}

int32_t BuildProgramNumber(uint8_t unit, uint8_t program, uint8_t* buffer, int32_t capacity)
{
  if (!Fits(buffer, capacity, kProgramNumberBytes))
    return 0;
  WriteHeader(buffer, kOpProgramNumber, unit);
  // Bytes 5, 6 and 8 are fixed; only the program varies, masked to 7 bits (130 is sent as 2).
  buffer[5] = 0x30;
  buffer[6] = 0x00;
  buffer[7] = static_cast<uint8_t>(program & 0x7F);
  buffer[8] = 0x00;
  buffer[9] = kSysExEnd;
  return kProgramNumberBytes;
}

namespace
{
int32_t BuildFileRequest(uint8_t opcode, uint8_t unit, uint8_t* buffer, int32_t capacity)
{
  if (!Fits(buffer, capacity, kFileRequestBytes))
    return 0;
  WriteHeader(buffer, opcode, unit);
  // The header is followed by the six name bytes at 5..10, the checksum at 11 and F7 at 12, which
  // makes 13 bytes.
  for (size_t k = 0; k < kMks80FileName.size(); ++k)
    buffer[5 + k] = kMks80FileName[k];
  buffer[11] = 0x00; // checksum byte, always 0
  buffer[12] = kSysExEnd;
  return kFileRequestBytes;
}
} // namespace

int32_t BuildRqf(uint8_t unit, uint8_t* buffer, int32_t capacity)
{
  return BuildFileRequest(kOpRqf, unit, buffer, capacity);
}

int32_t BuildWsf(uint8_t unit, uint8_t* buffer, int32_t capacity)
{
  return BuildFileRequest(kOpWsf, unit, buffer, capacity);
}

int32_t BuildHandshake(uint8_t opcode, uint8_t unit, uint8_t* buffer, int32_t capacity)
{
  // The opcode is written as given and not checked, so this one 6-byte frame serves ACK, EOF, ERR
  // and RJC; BuildEof is this call with kOpEof.
  if (!Fits(buffer, capacity, kHandshakeBytes))
    return 0;
  WriteHeader(buffer, opcode, unit);
  buffer[5] = kSysExEnd;
  return kHandshakeBytes;
}

int32_t BuildEof(uint8_t unit, uint8_t* buffer, int32_t capacity)
{
  return BuildHandshake(kOpEof, unit, buffer, capacity);
}

} // namespace odl::hwlink
