/*
 * Dispatches a run-time edition to the compile-time Make; any value other than Effect yields the
 * instrument.
 */
#include "fxedition/EditionFactory.h"

namespace odl
{

std::unique_ptr<OndrelBase> EditionFactory::Make(Edition edition, const iplug::InstanceInfo& info)
{
  if (edition == Edition::Effect)
    return Make<Edition::Effect>(info);
  return Make<Edition::Instrument>(info);
}

} // namespace odl
