#pragma once
// IAaxEffectParameters: the object the effect-parameters creation procedure
// makes - one plug-in instance as an AAX host reaches it.

#include "aax/IAaxObject.h"

namespace odl::aax
{

class IAaxEffectParameters : public IAaxObject
{
public:
  virtual int NumParameters() const = 0;
  virtual const char* PlugInName() const = 0;
  // Four-character unique id of the plug-in configuration ('ODL0', 'ODfx').
  virtual int UniqueId() const = 0;
};

} // namespace odl::aax
