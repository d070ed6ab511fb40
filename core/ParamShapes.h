#pragma once
// The parameter shapes: mappings between the normalized value 0..1 that the
// host, the editor page, documents and the state extras exchange and a
// parameter's plain value. Every shape takes the minimum and maximum from the
// parameter it is given and holds no data of its own; the platform clones one
// per parameter. Parameters without a shape of their own use the platform's
// linear shape.

#include "platform/IPlugParameter.h"

namespace odl
{

enum class ParamShapeId
{
  Balance,
  DynamicsTime,
  Env1Attack,
  Env2Attack,
  Env1Decay,
  Env1Release,
  Env2Decay,
  Env2Release,
  EnvSustain,
  GlideTime,
  HpfCutoff,
  Lfo1Delay,
  Lfo1Rate,
  Lfo2Rate,
  PulseWidth,
  PwmAmount,
  VcaLevel,
  VcaLfoAmount,
  VcfCutoff,
  VcfEnvAmount,
  VcfLfoAmount,
  Vco2Fine,
  VcoModEnv,
  VcoModLfo
};

constexpr int kNumParamShapes = 24;

// A process-wide instance of the shape; declarations clone it.
const iplug::IParam::Shape& GetParamShape(ParamShapeId id);

} // namespace odl
