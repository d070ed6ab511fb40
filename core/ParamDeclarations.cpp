#include "core/ParamDeclarations.h"

#include "platform/IPlugAPIBase.h"

namespace odl
{

void DeclareAllParams(iplug::IPluginBase& plug, bool effectEdition)
{
  (void)plug;
  (void)effectEdition;
}

} // namespace odl
