#pragma once
// The patch and tone dispatchers: turn the normalized value of a patch
// performance or tone parameter into calls on one layer and, for envelope
// parameters, on the envelopes of its 32 voices. They run on the thread that
// applies parameter changes to the engine, allocate nothing and take no lock.

namespace odl
{
namespace dsp
{
class LayerEngine;
}

// i: the parameter's own index (for its range), k: its number in the Upper
// layer's numbering (chooses the action), x: normalized value 0..1.
void DispatchPatchParam(dsp::LayerEngine& layer, int i, int k, double x);
void DispatchToneParam(dsp::LayerEngine& layer, int i, int k, double x);

// ENV-1 times in milliseconds from the normalized setting.
double EnvAttackTimeMs(double x);
double EnvDecayTimeMs(double x);
double EnvReleaseTimeMs(double x);

// Engine tables that several callers and tests read (p = panel position 0..100).
double VcfEnvAmountAt(double p);
double Env1VcfAttackFactorAt(double p);
double Env2SustainAt(double p);
double Env2KeyFollowAt(double p);
double Lfo1RandomClockAt(double p);
double DynamicsLevelAt(double v);

} // namespace odl
