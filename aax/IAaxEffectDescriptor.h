#pragma once
// IAaxEffectDescriptor: one effect being described to a host: its names,
// category, setups (I/O configurations) and creation procedures. Implemented
// by the host side; each call answers a result code.

#include "aax/AaxPlugInSetup.h"
#include "aax/IAaxObject.h"

namespace odl::aax
{

class IAaxEffectDescriptor
{
public:
  virtual ~IAaxEffectDescriptor() = default;
  virtual Result AddName(const char* name) = 0;
  virtual Result AddCategory(uint32_t category) = 0;
  // Describes one I/O configuration from its setup record.
  virtual Result DescribeSetup(const PlugInSetup& setup) = 0;
  virtual Result AddProcPtr(ProcKind kind, CreateProc proc) = 0;
};

} // namespace odl::aax
