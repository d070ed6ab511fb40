/*
 * Stands in for the host application: it gives a fixed name, never creates objects, and hands out
 * the run loop through queryInterface only when one was passed in.
 */
#include "support/vst3/HostContext.h"

#include "support/vst3/Vst3HostText.h"

namespace odl::test
{

tresult PLUGIN_API HostContext::getName(String128 name)
{
  ToString128("Ondrel Test Host", name);
  return kResultOk;
}

tresult PLUGIN_API HostContext::createInstance(TUID cid, TUID iid, void** obj)
{
  (void)cid;
  (void)iid;
  *obj = nullptr;
  // Every creation request is refused, whatever the class, with obj set to null.
  return kResultFalse;
}

tresult PLUGIN_API HostContext::queryInterface(const TUID iid, void** obj)
{
  if (FUnknownPrivate::iidEqual(iid, IHostApplication_iid) || FUnknownPrivate::iidEqual(iid, FUnknown_iid))
  {
    *obj = static_cast<IHostApplication*>(this);
    return kResultOk;
  }
  if (mRunLoop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop_iid))
  {
    *obj = static_cast<Linux::IRunLoop*>(mRunLoop);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

} // namespace odl::test
