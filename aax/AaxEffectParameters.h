#pragma once
// AaxEffectParameters: one plug-in instance as an AAX host holds it, made by
// the effect-parameters creation procedure of the description. UI thread of
// the host.

#include <memory>

#include "aax/IAaxEffectParameters.h"
#include "core/Ondrel.h"

namespace odl::aax
{

class AaxEffectParameters : public IAaxEffectParameters
{
public:
  // Null when the plug-in object could not be made (the reason is logged).
  static AaxEffectParameters* Create(Edition edition);

  int NumParameters() const override { return mPlug->NParams(); }
  const char* PlugInName() const override { return mPlug->GetPluginName(); }
  int UniqueId() const override { return mPlug->GetUniqueID(); }

private:
  explicit AaxEffectParameters(std::unique_ptr<OndrelBase> plug);
  std::unique_ptr<OndrelBase> mPlug;
};

} // namespace odl::aax
