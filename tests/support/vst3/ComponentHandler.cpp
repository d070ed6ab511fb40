/*
 * Logs each edit call of the controller as text, in call order, and answers every one with
 * kResultOk; restartComponent ignores its flags.
 */
#include "support/vst3/ComponentHandler.h"

namespace odl::test
{

tresult PLUGIN_API ComponentHandler::beginEdit(ParamID id)
{
  mCalls.push_back("begin " + std::to_string(id));
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, ParamValue valueNormalized)
{
  // The value is stored before the log entry and before mOnPerform runs, so the callback already
  // finds it in mEdits.
  mEdits.emplace_back(id, valueNormalized);
  mCalls.push_back("perform " + std::to_string(id));
  if (mOnPerform)
    mOnPerform(id, valueNormalized);
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(ParamID id)
{
  mCalls.push_back("end " + std::to_string(id));
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags)
{
  (void)flags;
  return kResultOk;
}

} // namespace odl::test
