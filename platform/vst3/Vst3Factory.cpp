/*
 * Describes and creates exactly one plug-in class for a VST3 host. The three getClassInfo variants
 * accept index 0 only and copy stored structs; the wide-character one is converted once in the
 * constructor. createInstance borrows the host context, which setHostContext swaps under
 * mContextMutex, then calls the creation function and returns the requested interface. The
 * reference count starts at one and never deletes the factory, and interface ids it does not know
 * go to the optional extension object.
 */
#include "platform/vst3/Vst3Factory.h"

#include <cstring>

#include "platform/vst3/Vst3Guard.h"

namespace iplug
{

using namespace Steinberg;

Vst3Factory::Vst3Factory(const PFactoryInfo& factoryInfo, const PClassInfo2& classInfo, CreateFunc create,
                         FUnknown* extension)
    : mFactoryInfo(factoryInfo)
    , mClassInfo(classInfo)
    , mCreate(create)
    , mExtension(extension)
{
  mClassInfoW.fromAscii(mClassInfo);
}

tresult PLUGIN_API Vst3Factory::getFactoryInfo(PFactoryInfo* info)
{
  if (!info)
    return kInvalidArgument;
  *info = mFactoryInfo;
  return kResultOk;
}

int32 PLUGIN_API Vst3Factory::countClasses()
{
  return 1;
}

tresult PLUGIN_API Vst3Factory::getClassInfo(int32 index, PClassInfo* info)
{
  if (!info || index != 0)
    return kInvalidArgument;
  *info = PClassInfo(mClassInfo.cid, mClassInfo.cardinality, mClassInfo.category, mClassInfo.name);
  return kResultOk;
}

tresult PLUGIN_API Vst3Factory::getClassInfo2(int32 index, PClassInfo2* info)
{
  if (!info || index != 0)
    return kInvalidArgument;
  *info = mClassInfo;
  return kResultOk;
}

tresult PLUGIN_API Vst3Factory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
  if (!info || index != 0)
    return kInvalidArgument;
  *info = mClassInfoW;
  return kResultOk;
}

tresult PLUGIN_API Vst3Factory::createInstance(FIDString cid, FIDString iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  *obj = nullptr;
  // The class id is compared as raw TUID bytes against the one stored class; any mismatch returns
  // kInvalidArgument with *obj already null.
  if (!cid || !iid || std::memcmp(cid, mClassInfo.cid, sizeof(TUID)) != 0)
    return kInvalidArgument;

  const auto body = [&]() -> tresult
  {
    FUnknown* context = nullptr;
    {
      // The context is referenced while the lock is held, so a concurrent setHostContext cannot
      // release it before mCreate uses it; the lock is dropped before creation runs.
      std::lock_guard<std::mutex> lock(mContextMutex);
      context = mHostContext;
      if (context)
        context->addRef();
    }
    FUnknown* instance = mCreate ? mCreate(context) : nullptr;
    if (context)
      context->release();
    if (!instance)
      return kResultFalse;

    TUID wanted;
    std::memcpy(wanted, iid, sizeof(TUID));
    // The creator hands over one reference and queryInterface adds the caller's own, so the
    // creator's reference is released right after, leaving obj with one.
    const tresult result = instance->queryInterface(wanted, obj);
    instance->release();
    if (result != kResultOk)
    {
      *obj = nullptr;
      return kNoInterface;
    }
    return kResultOk;
  };
  return Vst3Guard::Call("createInstance", kInternalError, body);
}

tresult PLUGIN_API Vst3Factory::setHostContext(FUnknown* context)
{
  const auto body = [&]() -> tresult
  {
    // The new context is referenced before the swap and the old one released after it, outside the
    // lock, so passing the same pointer twice never drops it to zero in between.
    if (context)
      context->addRef();
    FUnknown* old = nullptr;
    {
      std::lock_guard<std::mutex> lock(mContextMutex);
      old = mHostContext;
      mHostContext = context;
    }
    if (old)
      old->release();
    return kResultOk;
  };
  return Vst3Guard::Call("setHostContext", kInternalError, body);
}

tresult PLUGIN_API Vst3Factory::queryInterface(const TUID iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  if (FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) ||
      FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
  {
    addRef();
    *obj = static_cast<IPluginFactory3*>(this);
    return kResultOk;
  }
  if (mExtension)
    return mExtension->queryInterface(iid, obj);
  *obj = nullptr;
  return kNoInterface;
}

uint32 PLUGIN_API Vst3Factory::addRef()
{
  return static_cast<uint32>(++mRefCount);
}

uint32 PLUGIN_API Vst3Factory::release()
{
  // The module's own reference keeps the count above zero.
  const int32 left = --mRefCount;
  // Clamped so an unbalanced release reports 0 rather than a negative count cast to a huge uint32;
  // nothing is deleted here.
  return static_cast<uint32>(left > 0 ? left : 0);
}

} // namespace iplug
