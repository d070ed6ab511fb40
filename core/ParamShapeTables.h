/*
 * Each pair of arrays gives the breakpoints of one parameter shape: an x array of panel positions
 * or normalized values, and a y array of the same length. MakeTable joins each pair into a
 * constexpr ParamBreakpointTable. Most y arrays share the 21-point x arrays. The LFO-1 rate and
 * cutoff tables use shorter x arrays that skip the low points. ParamShapes pairs each table with a
 * curve of the same name and uses the table to map values back to normalized positions.
 */
#pragma once
// The measured breakpoint tables behind the parameter shapes and their engine
// curves. x is the panel position 0..100 unless noted; y is in the parameter's
// unit. The tables hold deliberate runs of equal values (the panel has dead
// zones there) and one asymmetry: the fine tune has 16.78102 cents at 70 while
// its mirror point 30 has -13.99539.

#include "core/ParamBreakpointTable.h"

namespace odl::shapetables
{

// x = 0, 5 .. 100
inline constexpr double kPanelX21[] = {0,  5,  10, 15, 20, 25, 30, 35, 40, 45, 50,
                                       55, 60, 65, 70, 75, 80, 85, 90, 95, 100};
// x = 0, 0.05 .. 1 (the normalized value itself)
inline constexpr double kUnitX21[] = {0,    0.05, 0.1,  0.15, 0.2,  0.25, 0.3,  0.35, 0.4,  0.45, 0.5,
                                      0.55, 0.6,  0.65, 0.7,  0.75, 0.8,  0.85, 0.9,  0.95, 1};
// x = 0, 10, 15 .. 100 (no point at 5)
inline constexpr double kLfo1RateX[] = {0, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100};
// x = 0, 15, 20 .. 100 (no points at 5 and 10)
inline constexpr double kVcfCutoffX[] = {0, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100};
// x on the normalized value
inline constexpr double kGlideTimeX[] = {0, 0.5, 0.6, 0.7, 0.8, 0.9, 1};

// Paired with kUnitX21, so x is already normalized; the midpoint maps to 0.5 and the ends map to 0
// and 1.
inline constexpr double kBalanceY[] = {0,     0.016, 0.04, 0.101, 0.16,  0.209, 0.288, 0.359, 0.408, 0.462, 0.5,
                                       0.514, 0.567, 0.62, 0.693, 0.757, 0.811, 0.891, 0.945, 0.984, 1};
// Has level runs at 0..5, 25..30 (0.0838), 50..55 (0.2443) and 95..100 (1). Because the
// dynamics-time shape sets upperTest false, the value 1 maps back to position 95.
inline constexpr double kDynamicsTimeY[] = {0,      0,      0.034,  0.0582, 0.0838, 0.0838, 0.1179,
                                            0.1491, 0.1875, 0.2443, 0.2443, 0.2983, 0.3636, 0.4318,
                                            0.5142, 0.5185, 0.6222, 0.7344, 0.8452, 1,      1};
// Both envelopes' attack shapes share this one table, which rises from 2.5312 to 20352.0833.
inline constexpr double kEnvAttackY[] = {2.5312,    5.2917,    7.2292,    9.7396,    16.0729,   23.0208,    36.3333,
                                         54.6354,   84.1146,   136.3021,  206.625,   338.3333,  506.3646,   787.9167,
                                         1271.5208, 1930.0729, 2897.3125, 4811.4479, 7411.0625, 11648.1458, 20352.0833};
// Env 1 decay reaches 9775.0104 at 100, just under its record's maximum of 10000.
inline constexpr double kEnv1DecayY[] = {6.7813,    7.4792,    8.1771,    8.875,     10.7604,  15.0521,   25.0104,
                                         43.8958,   72,        115.7604,  175.3542,  292.0833, 456.5625,  666.2604,
                                         1061.0729, 1617.5417, 2329.0938, 3576.6458, 4952,     7337.2604, 9775.0104};
inline constexpr double kEnv1ReleaseY[] = {7.2188,   8.7188,    10.2188,   11.7188,   13.2188,   16.5625,   25.5729,
                                           40.3958,  61.7604,   99.75,     151.0417,  246.7604,  369.2708,  575.1667,
                                           935.5729, 1415.6771, 2096.1458, 3351.1146, 4745.0938, 6993.4688, 9445.7917};
// Env 2 decay and release run to about 19700 and 19200, roughly twice the Env 1 values, within the
// 20000 maximum of their records.
inline constexpr double kEnv2DecayY[] = {7.5,        7.6042,     8.1875,    11.8854,   22.6042,   35.0729,
                                         60.2917,    99.5312,    155.4688,  254.7396,  388.8438,  631.6875,
                                         942.1979,   1446.25,    2314.2708, 3451.4896, 4974.4271, 7606.6458,
                                         10442.0104, 14915.8229, 19744.8125};
inline constexpr double kEnv2ReleaseY[] = {9.8125,     10.2604,    11.9271,   16.8333,   26.125,    39.3229,
                                           63.9583,    102.6146,   156.6146,  252.5208,  382.4167,  626.0312,
                                           924.8646,   1427.625,   2266.0625, 3387.5417, 4839.0312, 7458.625,
                                           10199.6667, 14410.7708, 19191.2292};
// Sustain rises slowly at first: the panel midpoint gives only 0.356732.
inline constexpr double kEnvSustainY[] = {0,        0.00236,  0.003851, 0.01448,  0.036966, 0.072806, 0.126002,
                                          0.176539, 0.231638, 0.298115, 0.356732, 0.426194, 0.486129, 0.546498,
                                          0.617368, 0.678085, 0.738496, 0.809543, 0.870302, 0.931318, 1};
// Level at 20 from 0 to 10, with further runs at 25..30 and 95..100. The ends match the record's
// range of 20..1550.
inline constexpr double kHpfCutoffY[] = {20,    20,    20,    21.36, 30.39, 30.39, 63.4, 108.6, 158.3, 249.1, 250.6,
                                         334.6, 527.2, 624.2, 845.7, 861.2, 1085,  1214, 1390,  1550,  1550};
// Has level runs at 25..30, 75..80 and 95..100, and the last value equals the record's maximum of
// 3955.
inline constexpr double kLfo1DelayY[] = {0,    85,   495,  745,  1010, 1010, 1200, 1455, 1715, 1940, 1945,
                                         2205, 2450, 2695, 2985, 2985, 3205, 3410, 3695, 3955, 3955};
// Has 20 values to match kLfo1RateX, which has no point at 5. It runs from 0.02 to 65.1064, close
// to the record's range of 0.02..65.11, and its shape interpolates it geometrically.
inline constexpr double kLfo1RateY[] = {0.02,   0.0337,  0.0673,  0.102,   0.1361,  0.2128, 0.3191,
                                        0.4255, 0.7447,  1.1702,  1.8085,  2.6596,  4.0426, 6.4894,
                                        9.2553, 14.4681, 21.7021, 32.5532, 43.4043, 65.1064};
// Ends at 0.945437 rather than 1, while its shape limits values to 0..1 before the lookup.
inline constexpr double kPwmAmountY[] = {0,        0.045886, 0.103088, 0.161056, 0.219943, 0.274495, 0.335086,
                                         0.378351, 0.426351, 0.488286, 0.604,    0.64,     0.702,    0.726,
                                         0.771,    0.785223, 0.812446, 0.855,    0.888,    0.91983,  0.945437};
// Starts at 0.039865 rather than 0 and reaches 1 at position 100.
inline constexpr double kVcaLevelY[] = {0.039865, 0.04622,  0.053867, 0.064282, 0.074862, 0.087344, 0.104054,
                                        0.12128,  0.141106, 0.168578, 0.196273, 0.234615, 0.273448, 0.318464,
                                        0.380579, 0.443032, 0.523016, 0.61727,  0.718845, 0.837279, 1};
// Has level runs at 0..5, 45..50 and 75..80, and ends at 0.9612.
inline constexpr double kVcaLfoAmountY[] = {0,      0,      0.056,  0.1566, 0.2422, 0.2431, 0.353,
                                            0.4447, 0.5244, 0.611,  0.611,  0.6835, 0.7415, 0.8021,
                                            0.8444, 0.8444, 0.8835, 0.9147, 0.9401, 0.9603, 0.9612};
// The last two points are equal, and both equal the record's maximum of 9.1168.
inline constexpr double kVcfEnvAmountY[] = {0,      0.1327, 0.6052, 1.1161, 1.4792, 2.077,  2.6477,
                                            2.9836, 3.5283, 4.1195, 4.5259, 5.133,  5.6712, 6.1801,
                                            6.8328, 7.3465, 7.7244, 8.2371, 8.5147, 9.1168, 9.1168};
// The last point, 5.73, equals the record's maximum.
inline constexpr double kVcfLfoAmountY[] = {0,    0.37, 0.59, 0.94, 1.23, 1.57, 1.93, 2.15, 2.48, 2.81, 3.25,
                                            3.58, 3.88, 4.08, 4.48, 4.83, 5.06, 5.31, 5.65, 5.7,  5.73};
// Zero at the centre position 50; the ends at ±49.862823 fall inside the record's range of
// -50..50.
inline constexpr double kVco2FineY[] = {
    -49.862823, -41.65164, -33.40094, -27.878933, -22.338869, -19.562175, -13.99539, -11.20527, -8.411038, -5.611897, 0,
    5.611897,   8.411038,  11.20527,  16.78102,   19.562175,  22.338869,  27.878933, 33.40094,  41.65164,  49.862823};
// Level at 0 over 0..10, at 0.0328 over 15..25 and at 0.0655 over 30..35, then rises steeply to
// 24.0573.
inline constexpr double kVcoModEnvY[] = {0,      0,      0,      0.0328, 0.0328, 0.0328,  0.0655,
                                         0.0655, 0.1307, 0.1956, 0.2926, 0.485,  0.7382,  1.1419,
                                         1.7155, 2.7248, 4.0976, 6.5543, 9.8746, 14.8087, 24.0573};
// Level at 0 from 0 to 5; the last point, 60.9951, sits just under the record's maximum of 61.
inline constexpr double kVcoModLfoY[] = {0,      0,      0.009,   0.0249,  0.0393,  0.0647,  0.1128,
                                         0.1749, 0.2638, 0.4515,  0.6816,  1.1277,  1.6979,  2.7455,
                                         4.3609, 7.0074, 10.2156, 15.9918, 24.4271, 37.5491, 60.9951};
// Seven points on the normalized value: the first half of the travel covers only 0..28, and the
// last tenth covers 965..2645.
inline constexpr double kGlideTimeY[] = {0, 28, 65, 163, 378, 965, 2645};
// Hz; the cutoff curve interpolates in log2 of these (CutoffBreakpointTable).
inline constexpr double kVcfCutoffHz[] = {5,       20,       55.6,     72.59,   112.22,  164.6,  239.85,
                                          370.23,  548.75,   869.63,   1320.47, 2013.03, 3351.5, 5056.53,
                                          8046.93, 12324.85, 17010.45, 23661.1, 30000};

// N is deduced from both arrays, so an x array and a y array of different lengths fail to compile.
template <int N> constexpr ParamBreakpointTable MakeTable(const double (&x)[N], const double (&y)[N])
{
  return ParamBreakpointTable(x, y, N);
}

// Its x is the normalized value, as with kGlideTime; all the other tables use panel positions.
inline constexpr ParamBreakpointTable kBalance = MakeTable(kUnitX21, kBalanceY);
inline constexpr ParamBreakpointTable kDynamicsTime = MakeTable(kPanelX21, kDynamicsTimeY);
inline constexpr ParamBreakpointTable kEnvAttack = MakeTable(kPanelX21, kEnvAttackY);
inline constexpr ParamBreakpointTable kEnv1Decay = MakeTable(kPanelX21, kEnv1DecayY);
inline constexpr ParamBreakpointTable kEnv1Release = MakeTable(kPanelX21, kEnv1ReleaseY);
inline constexpr ParamBreakpointTable kEnv2Decay = MakeTable(kPanelX21, kEnv2DecayY);
inline constexpr ParamBreakpointTable kEnv2Release = MakeTable(kPanelX21, kEnv2ReleaseY);
inline constexpr ParamBreakpointTable kEnvSustain = MakeTable(kPanelX21, kEnvSustainY);
inline constexpr ParamBreakpointTable kHpfCutoff = MakeTable(kPanelX21, kHpfCutoffY);
inline constexpr ParamBreakpointTable kLfo1Delay = MakeTable(kPanelX21, kLfo1DelayY);
// kLfo1Rate and kVcfCutoff use their own shorter x arrays, with 20 and 19 points.
inline constexpr ParamBreakpointTable kLfo1Rate = MakeTable(kLfo1RateX, kLfo1RateY);
inline constexpr ParamBreakpointTable kPwmAmount = MakeTable(kPanelX21, kPwmAmountY);
inline constexpr ParamBreakpointTable kVcaLevel = MakeTable(kPanelX21, kVcaLevelY);
inline constexpr ParamBreakpointTable kVcaLfoAmount = MakeTable(kPanelX21, kVcaLfoAmountY);
inline constexpr ParamBreakpointTable kVcfEnvAmount = MakeTable(kPanelX21, kVcfEnvAmountY);
inline constexpr ParamBreakpointTable kVcfLfoAmount = MakeTable(kPanelX21, kVcfLfoAmountY);
inline constexpr ParamBreakpointTable kVco2Fine = MakeTable(kPanelX21, kVco2FineY);
inline constexpr ParamBreakpointTable kVcoModEnv = MakeTable(kPanelX21, kVcoModEnvY);
inline constexpr ParamBreakpointTable kVcoModLfo = MakeTable(kPanelX21, kVcoModLfoY);
inline constexpr ParamBreakpointTable kGlideTime = MakeTable(kGlideTimeX, kGlideTimeY);
inline constexpr ParamBreakpointTable kVcfCutoff = MakeTable(kVcfCutoffX, kVcfCutoffHz);

} // namespace odl::shapetables
