#pragma once
// The FUnknown part of the tests' host-side VST3 objects.

#include "pluginterfaces/base/funknown.h"

// Host objects here live on the stack or in fixtures: reference counting is
// answered but never deletes.
#define ODLTEST_FUNKNOWN(Interface)                                                                                    \
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override                                               \
  {                                                                                                                    \
    if (FUnknownPrivate::iidEqual(iid, Interface##_iid) || FUnknownPrivate::iidEqual(iid, FUnknown_iid))               \
    {                                                                                                                  \
      *obj = static_cast<Interface*>(this);                                                                            \
      return kResultOk;                                                                                                \
    }                                                                                                                  \
    *obj = nullptr;                                                                                                    \
    return kNoInterface;                                                                                               \
  }                                                                                                                    \
  uint32 PLUGIN_API addRef() override                                                                                  \
  {                                                                                                                    \
    return 1;                                                                                                          \
  }                                                                                                                    \
  uint32 PLUGIN_API release() override                                                                                 \
  {                                                                                                                    \
    return 1;                                                                                                          \
  }
