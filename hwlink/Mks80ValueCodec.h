#pragma once
// The value codec between an MKS-80 data byte (0..127) and a parameter's
// normalized value (0..1). Ten kinds, one decode and one encode each; every
// encoder turns NaN and values at or below 0 into the code of 0, values at or
// above 1 into the code of 1, and yields a byte that the builders mask with
// 0x7F. Pure functions, any thread.

#include <cstdint>

namespace odl::hwlink
{

using Mks80Decode = double (*)(uint8_t byte);
using Mks80Encode = uint8_t (*)(double normalized);

// 0..100 in steps of 1/100.
double DecodePercent(uint8_t b);
uint8_t EncodePercent(double x);
// Four codes 0..3, code 0 is the top of the range.
double DecodeFourWayReversed(uint8_t b);
uint8_t EncodeFourWayReversed(double x);
// Three codes 0..2, code 0 is the top of the range.
double DecodeThreeWayReversed(uint8_t b);
uint8_t EncodeThreeWayReversed(double x);
// Bit 0 clear is "on" (normalized 1).
double DecodeSwitchInverted(uint8_t b);
uint8_t EncodeSwitchInverted(double x);
// The device's four LFO waves onto the program's five-item list.
double DecodeLfoWave(uint8_t b);
uint8_t EncodeLfoWave(double x);
// Device codes 0 (off), 1 (sync), 2 (x-mod) onto the program's three items.
double DecodeSyncMode(uint8_t b);
uint8_t EncodeSyncMode(double x);
// Octave codes 36, 48, 60, 72, 84 onto five items; bucket edges lie halfway.
double DecodeOctaveRange(uint8_t b);
uint8_t EncodeOctaveRange(double x);
// VCO-2 range: 0 (low), 36..84 (octaves), 100 (high) onto seven items.
double DecodeVco2Range(uint8_t b);
uint8_t EncodeVco2Range(double x);
// MIDI key 21..108.
double DecodeKeyNumber(uint8_t b);
uint8_t EncodeKeyNumber(double x);
// Codes 0..4 onto five items.
double DecodeFiveStep(uint8_t b);
uint8_t EncodeFiveStep(double x);

} // namespace odl::hwlink
