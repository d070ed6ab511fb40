#pragma once
// IAaxObject: what a creation procedure of the description returns. The host
// side of our AAX description interface owns it and deletes it through the
// virtual destructor. The kinds name the two procedures every effect
// registers.

namespace odl::aax
{

class IAaxObject
{
public:
  virtual ~IAaxObject() = default;
};

enum class ProcKind
{
  EffectParameters = 0, // the plug-in object behind its parameters (IAaxEffectParameters)
  EffectGui = 1         // the editor's view container
};

using CreateProc = IAaxObject* (*)();

} // namespace odl::aax
