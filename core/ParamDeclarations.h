#pragma once
// Declares the 378 host parameters of the plug-in object.

namespace iplug
{
class IPluginBase;
}

namespace odl
{

// Fills in the attributes of every parameter, in the fixed declaration order.
// effectEdition changes only the default of "Master".
void DeclareAllParams(iplug::IPluginBase& plug, bool effectEdition);

} // namespace odl
