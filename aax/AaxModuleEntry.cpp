// The AAX module's registration entry point and its two creation procedures.
// The edition is chosen when building (fxedition/BuildEdition.h): compiled
// once as the effect edition and once as the instrument. Only
// GetEffectDescriptions leaves the module (see exports.map).
//
// On this platform there is no AAX SDK: the module is its description code,
// which a host side of our own (IAaxCollection) reads.

#include "aax/AaxDescription.h"
#include "aax/AaxEffectParameters.h"
#include "fxedition/BuildEdition.h"

namespace
{

constexpr odl::Edition kEdition = odl::kBuildEdition;

odl::aax::IAaxObject* CreateEffectParameters()
{
  return odl::aax::AaxEffectParameters::Create(kEdition);
}

// The editor's view container joins the editor bridge; until then the GUI
// procedure makes nothing and the host shows no editor.
odl::aax::IAaxObject* CreateEffectGui()
{
  return nullptr;
}

} // namespace

extern "C" __attribute__((visibility("default"))) odl::aax::Result
GetEffectDescriptions(odl::aax::IAaxCollection* collection)
{
  return odl::aax::DescribeAaxEffect(collection, kEdition, &CreateEffectParameters, &CreateEffectGui);
}
