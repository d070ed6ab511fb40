/*
 * Records each size an editor view requests and always grants it; queryInterface answers for the
 * frame, and also for the run loop when one was given.
 */
#include "support/vst3/PlugFrame.h"

namespace odl::test
{

tresult PLUGIN_API PlugFrame::resizeView(IPlugView* view, ViewRect* newSize)
{
  (void)view;
  // A null rect is refused and not recorded.
  if (!newSize)
    return kInvalidArgument;
  mResizes.push_back(*newSize);
  return kResultTrue;
}

tresult PLUGIN_API PlugFrame::queryInterface(const TUID iid, void** obj)
{
  if (FUnknownPrivate::iidEqual(iid, IPlugFrame_iid) || FUnknownPrivate::iidEqual(iid, FUnknown_iid))
  {
    *obj = static_cast<IPlugFrame*>(this);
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
