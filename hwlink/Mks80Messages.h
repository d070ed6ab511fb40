#pragma once
// The MKS-80's System Exclusive frame: F0 41 opcode unit 20 ... F7. The
// program originates IPR, APR, program number and RQF on unit 0; replies
// carry the unit of the message they answer.

#include <array>
#include <cstddef>
#include <cstdint>

namespace odl::hwlink
{

constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kSysExEnd = 0xF7;
constexpr uint8_t kRolandId = 0x41;
constexpr uint8_t kMks80FormatType = 0x20;
// A DAT with this format byte is accepted as well.
constexpr uint8_t kMks80FormatTypeAlt = 0x01;

enum Mks80Opcode : uint8_t
{
  kOpProgramNumber = 0x34,
  kOpApr = 0x35,
  kOpIpr = 0x36,
  kOpWsf = 0x40,
  kOpRqf = 0x41,
  kOpDat = 0x42,
  kOpAck = 0x43,
  kOpEof = 0x45,
  kOpErr = 0x4E,
  kOpRjc = 0x4F
};

constexpr int kIprBuiltBytes = 10;
constexpr int kAprPatchBytes = 23;
constexpr int kAprToneBytes = 56;
constexpr int kProgramNumberBytes = 10;
constexpr int kFileRequestBytes = 13; // WSF and RQF
constexpr int kDatBytes = 255;
constexpr int kDatDataBytes = 248;
constexpr int kHandshakeBytes = 6; // ACK, EOF, ERR, RJC
// The file name that WSF and RQF carry.
constexpr std::array<uint8_t, 6> kMks80FileName = {'M', 'K', 'S', '-', '8', '0'};

constexpr int kMaxParamChanges = 64;

// Result of ParseIpr and ParseApr.
struct Mks80ParamChanges
{
  struct Entry
  {
    int32_t paramIdx = -1;
    double value = 0.0; // normalized 0..1
  };

  bool ok = false;
  int32_t count = 0;
  const char* error = nullptr; // one of the parser's texts, or null
  std::array<Entry, kMaxParamChanges> entries{};
};

// Result of ParseBulkMessage.
struct Mks80BulkMessage
{
  uint8_t ok = 0;
  uint8_t opcode = 0; // 0 until the opcode is recognised
  uint8_t unit = 0;   // 0 when the unit byte was rejected
  uint8_t format = 0;
  uint8_t checksum = 0; // DAT: byte 253; WSF/RQF: 0
  const char* error = nullptr;
  std::array<uint8_t, kDatDataBytes> data{}; // DAT: bytes 5..252
};

// Reads a parameter's current normalized value (0..1) for the builders.
using Mks80ParamGetter = double (*)(int32_t paramIdx, void* context);

} // namespace odl::hwlink
