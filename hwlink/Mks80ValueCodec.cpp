/*
 * Maps device bytes to normalized values and back; decoders mask or clamp so every byte gives a
 * value in 0..1, and encoders round through Steps.
 */
#include "hwlink/Mks80ValueCodec.h"

#include <algorithm>

namespace odl::hwlink
{

namespace
{
// Rounds n x to the nearest step for 0 < x < 1 (x is finite and positive
// there, so the conversion is defined) and keeps it within 0..n.
int Steps(double x, int n)
{
  // The cast truncates, so adding 0.5 rounds halves up: 4 x 0.375 + 0.5 = 2.0 gives 2.
  return std::clamp(static_cast<int>(n * x + 0.5), 0, n);
}
} // namespace

double DecodePercent(uint8_t b)
{
  // Bytes above 100 read as 1.
  return std::min(b / 100.0, 1.0);
}

uint8_t EncodePercent(double x)
{
  if (!(x > 0.0))
    return 0;
  if (x >= 1.0)
    return 100;
  return static_cast<uint8_t>(static_cast<int>(100.0 * x + 0.5));
}

double DecodeFourWayReversed(uint8_t b)
{
  return (3 - (b & 3)) / 3.0;
}

uint8_t EncodeFourWayReversed(double x)
{
  if (!(x > 0.0))
    return 3;
  if (x >= 1.0)
    return 0;
  // x = 0.4 gives Steps 1 and code 2, which decodes to 1/3.
  return static_cast<uint8_t>(3 - Steps(x, 3));
}

double DecodeThreeWayReversed(uint8_t b)
{
  switch (b & 3)
  {
  case 0:
    return 1.0;
  case 1:
    return 0.5;
  default:
    // Code 3 reads the same as code 2.
    return 0.0;
  }
}

uint8_t EncodeThreeWayReversed(double x)
{
  if (!(x > 0.0))
    return 2;
  if (x >= 1.0)
    return 0;
  return static_cast<uint8_t>(2 - Steps(x, 2));
}

double DecodeSwitchInverted(uint8_t b)
{
  return (b & 1) ? 0.0 : 1.0;
}

uint8_t EncodeSwitchInverted(double x)
{
  return x >= 0.5 ? 0 : 1;
}

double DecodeLfoWave(uint8_t b)
{
  static constexpr double kValues[4] = {1.0, 0.75, 0.25, 0.0};
  return kValues[b & 3];
}

uint8_t EncodeLfoWave(double x)
{
  // x = 0.25 and 0.5 give a of 1 and 2, both code 2: two list items share one wave.
  static constexpr uint8_t kCodes[5] = {3, 2, 2, 1, 0};
  int a = 0;
  if (!(x > 0.0))
    a = 0;
  else if (x >= 1.0)
    a = 4;
  else
    a = Steps(x, 4);
  return kCodes[a];
}

double DecodeSyncMode(uint8_t b)
{
  static constexpr double kValues[4] = {1.0, 0.0, 0.5, 0.0};
  return kValues[b & 3];
}

uint8_t EncodeSyncMode(double x)
{
  static constexpr uint8_t kCodes[3] = {1, 2, 0};
  int a = 0;
  if (!(x > 0.0))
    a = 0;
  else if (x >= 1.0)
    a = 2;
  else
    a = Steps(x, 2);
  return kCodes[a];
}

double DecodeOctaveRange(uint8_t b)
{
  // Bytes below 36 read as item 0 and the edges lie at 42, 54, 66, 78: 41 gives 11/12 = 0, 42
  // gives 12/12 = 1.
  const int q = std::min((b < 36 ? 6 : b - 30) / 12, 4);
  return q / 4.0;
}

uint8_t EncodeOctaveRange(double x)
{
  if (!(x > 0.0))
    return 36;
  if (x >= 1.0)
    return 84;
  return static_cast<uint8_t>(12 * (Steps(x, 4) + 3));
}

double DecodeVco2Range(uint8_t b)
{
  if (b == 0)
    return 0.0;
  if (b >= 100)
    return 1.0;
  const int q = (b < 36 ? 6 : b - 30) / 12;
  // From 90 up (q 5) the byte reads as the top octave item, 5/6; 36 gives q 0 and 1/6.
  if (q > 4)
    return 5.0 / 6.0;
  return std::clamp(q + 1, 0, 6) / 6.0;
}

uint8_t EncodeVco2Range(double x)
{
  if (!(x > 0.0))
    return 0;
  if (x >= 1.0)
    return 100;
  const int a = Steps(x, 6);
  if (a == 0)
    return 0;
  if (a == 6)
    return 100;
  // Items 1..5 map to 36..84: item 3 gives 12 x 5 = 60.
  return static_cast<uint8_t>(12 * (a + 2));
}

double DecodeKeyNumber(uint8_t b)
{
  if (b < 21)
    return 0.0;
  return (std::min<int>(b, 108) - 21) / 87.0;
}

uint8_t EncodeKeyNumber(double x)
{
  if (!(x > 0.0))
    return 21;
  if (x >= 1.0)
    return 108;
  // x = 0.5 gives 87 x 0.5 + 21.5 = 65.
  return static_cast<uint8_t>(static_cast<int>(87.0 * x + 21.0 + 0.5));
}

double DecodeFiveStep(uint8_t b)
{
  return std::min<int>(b, 4) / 4.0;
}

uint8_t EncodeFiveStep(double x)
{
  if (!(x > 0.0))
    return 0;
  if (x >= 1.0)
    return 4;
  return static_cast<uint8_t>(Steps(x, 4));
}

} // namespace odl::hwlink
