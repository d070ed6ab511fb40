#include "support/vst3/ComponentHandler.h"

namespace odl::test
{

tresult PLUGIN_API ComponentHandler::beginEdit(ParamID id)
{
  (void)id;
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, ParamValue valueNormalized)
{
  mEdits.emplace_back(id, valueNormalized);
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(ParamID id)
{
  (void)id;
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags)
{
  (void)flags;
  return kResultOk;
}

} // namespace odl::test
