#pragma once
// IAaxCollection: what a host hands the module's registration entry point.
// It makes effect descriptors (none when it cannot), takes described effects
// under their identifiers, and keeps the package's names, maker and version.
// Implemented by the host side.

#include "aax/IAaxEffectDescriptor.h"

namespace odl::aax
{

class IAaxCollection
{
public:
  virtual ~IAaxCollection() = default;
  // A new descriptor owned by the collection, or null.
  virtual IAaxEffectDescriptor* NewDescriptor() = 0;
  virtual Result AddEffect(const char* effectId, IAaxEffectDescriptor* descriptor) = 0;
  virtual Result AddPackageName(const char* name) = 0;
  virtual Result SetManufacturerName(const char* name) = 0;
  virtual Result SetPackageVersion(uint32_t version) = 0;
};

// The module's registration entry point, exported undecorated by name.
using GetEffectDescriptionsProc = Result (*)(IAaxCollection* collection);

} // namespace odl::aax
