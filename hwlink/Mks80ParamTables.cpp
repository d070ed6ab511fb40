#include "hwlink/Mks80ParamTables.h"

namespace odl::hwlink
{

// Device tone parameters 0..47 (level 0x20), with the upper tone's index.
const std::array<Mks80ParamMapRow, kMks80ToneParams> Mks80ToneParamTable = {{
    {50, DecodePercent, EncodePercent},                   // LFO Rate
    {52, DecodePercent, EncodePercent},                   // LFO Delay
    {51, DecodeLfoWave, EncodeLfoWave},                   // LFO Wave
    {53, DecodePercent, EncodePercent},                   // VCO Mod LFO
    {54, DecodePercent, EncodePercent},                   // VCO Mod ENV1
    {55, DecodePercent, EncodePercent},                   // Pulse Width
    {56, DecodePercent, EncodePercent},                   // PWM Amount
    {57, DecodeThreeWayReversed, EncodeThreeWayReversed}, // PWM Source
    {58, DecodeSwitchInverted, EncodeSwitchInverted},     // PWM Polarity
    {18, DecodePercent, EncodePercent},                   // VCO Key Follow
    {19, DecodeThreeWayReversed, EncodeThreeWayReversed}, // VCO Key Follow Sel
    {59, DecodePercent, EncodePercent},                   // Cross Mod
    {60, DecodePercent, EncodePercent},                   // Cross Mod ENV1
    {61, DecodeSwitchInverted, EncodeSwitchInverted},     // Cross Mod Polarity
    {20, DecodeThreeWayReversed, EncodeThreeWayReversed}, // VCO1 Mod
    {21, DecodeOctaveRange, EncodeOctaveRange},           // VCO1 Range
    {22, DecodeFourWayReversed, EncodeFourWayReversed},   // VCO1 Wave
    {62, DecodeSyncMode, EncodeSyncMode},                 // VCO Sync
    {23, DecodeThreeWayReversed, EncodeThreeWayReversed}, // VCO2 Mod
    {24, DecodeVco2Range, EncodeVco2Range},               // VCO2 Range
    {26, DecodePercent, EncodePercent},                   // VCO2 Fine
    {25, DecodeFourWayReversed, EncodeFourWayReversed},   // VCO2 Wave
    {27, DecodePercent, EncodePercent},                   // VCO Mix
    {28, DecodePercent, EncodePercent},                   // HPF Cutoff
    {29, DecodePercent, EncodePercent},                   // VCF Cutoff
    {30, DecodePercent, EncodePercent},                   // VCF Resonance
    {31, DecodeSwitchInverted, EncodeSwitchInverted},     // VCF Env Select
    {32, DecodeSwitchInverted, EncodeSwitchInverted},     // VCF Env Polarity
    {33, DecodePercent, EncodePercent},                   // VCF Env Amount
    {34, DecodePercent, EncodePercent},                   // VCF LFO Amount
    {35, DecodePercent, EncodePercent},                   // VCF Key Follow
    {36, DecodePercent, EncodePercent},                   // VCA Level
    {37, DecodePercent, EncodePercent},                   // VCA LFO Amount
    {63, DecodePercent, EncodePercent},                   // Dynamics Time
    {64, DecodePercent, EncodePercent},                   // Dynamics Level
    {65, DecodeSwitchInverted, EncodeSwitchInverted},     // ENV Reset
    {43, DecodeSwitchInverted, EncodeSwitchInverted},     // ENV1 Dynamics
    {38, DecodePercent, EncodePercent},                   // ENV1 Attack
    {39, DecodePercent, EncodePercent},                   // ENV1 Decay
    {40, DecodePercent, EncodePercent},                   // ENV1 Sustain
    {41, DecodePercent, EncodePercent},                   // ENV1 Release
    {42, DecodePercent, EncodePercent},                   // ENV1 Key Follow
    {49, DecodeSwitchInverted, EncodeSwitchInverted},     // ENV2 Dynamics
    {44, DecodePercent, EncodePercent},                   // ENV2 Attack
    {45, DecodePercent, EncodePercent},                   // ENV2 Decay
    {46, DecodePercent, EncodePercent},                   // ENV2 Sustain
    {47, DecodePercent, EncodePercent},                   // ENV2 Release
    {48, DecodePercent, EncodePercent},                   // ENV2 Key Follow
}};

// Device patch parameters 0..14 (level 0x30); number 3 has no counterpart.
const std::array<Mks80ParamMapRow, kMks80PatchParams> Mks80PatchParamTable = {{
    {3, DecodeFourWayReversed, EncodeFourWayReversed},    // Key Mode
    {4, DecodeKeyNumber, EncodeKeyNumber},                // Split Point
    {5, DecodePercent, EncodePercent},                    // Balance
    {-1, nullptr, nullptr},                               // (no counterpart)
    {6, DecodeFiveStep, EncodeFiveStep},                  // Octave Shift
    {7, DecodeFiveStep, EncodeFiveStep},                  // Assign Mode
    {8, DecodePercent, EncodePercent},                    // Unison Detune
    {9, DecodeThreeWayReversed, EncodeThreeWayReversed},  // Hold
    {10, DecodePercent, EncodePercent},                   // Portamento
    {11, DecodePercent, EncodePercent},                   // Bend Range
    {12, DecodeThreeWayReversed, EncodeThreeWayReversed}, // VCO1 Bend
    {13, DecodeThreeWayReversed, EncodeThreeWayReversed}, // VCO2 Bend
    {14, DecodePercent, EncodePercent},                   // AT Sens
    {16, DecodeSwitchInverted, EncodeSwitchInverted},     // AT Mode
    {15, DecodePercent, EncodePercent},                   // LFO2 Rate
}};

// The program's own level 0x40: five global values.
const std::array<Mks80ParamMapRow, kMks80ExtraParams> Mks80ExtraParamTable = {{
    {1, DecodePercent, EncodePercent},   // Tune
    {2, DecodePercent, EncodePercent},   // Dynamics Sens
    {0, DecodePercent, EncodePercent},   // Master
    {168, DecodePercent, EncodePercent}, // Patch Volume
    {169, DecodePercent, EncodePercent}, // Stereo
}};

} // namespace odl::hwlink
