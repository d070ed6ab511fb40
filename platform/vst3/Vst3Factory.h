#pragma once
// Vst3Factory: the module's plug-in factory (IPluginFactory, 2 and 3) for one
// class. The module keeps it for its whole life: reference counting is
// honoured for the host's sake but never deletes it.
//
// Threads: any. The host context is swapped under a lock; creation functions
// serialise themselves.

#include <atomic>
#include <mutex>

#include "pluginterfaces/base/ipluginbase.h"

namespace iplug
{

class Vst3Factory : public Steinberg::IPluginFactory3
{
public:
  // Makes one instance given the host context (may be null); returns an
  // interface holding one reference, or null when nothing was created.
  using CreateFunc = Steinberg::FUnknown* (*)(Steinberg::FUnknown* hostContext);

  // extension answers queryInterface for ids the factory does not know (may
  // be null); it must live as long as the factory.
  Vst3Factory(const Steinberg::PFactoryInfo& factoryInfo, const Steinberg::PClassInfo2& classInfo, CreateFunc create,
              Steinberg::FUnknown* extension);
  virtual ~Vst3Factory() = default;
  Vst3Factory(const Vst3Factory&) = delete;
  Vst3Factory& operator=(const Vst3Factory&) = delete;

  // IPluginFactory
  Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
  Steinberg::int32 PLUGIN_API countClasses() override;
  Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) override;
  Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid, void** obj) override;
  // IPluginFactory2
  Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
  // IPluginFactory3
  Steinberg::tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
  Steinberg::tresult PLUGIN_API setHostContext(Steinberg::FUnknown* context) override;

  // FUnknown
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  Steinberg::uint32 PLUGIN_API release() override;

  // Drops the host context (module exit).
  void ReleaseHostContext() { setHostContext(nullptr); }

private:
  Steinberg::PFactoryInfo mFactoryInfo;
  Steinberg::PClassInfo2 mClassInfo;
  Steinberg::PClassInfoW mClassInfoW;
  CreateFunc mCreate;
  Steinberg::FUnknown* mExtension;
  std::mutex mContextMutex;
  Steinberg::FUnknown* mHostContext = nullptr;
  std::atomic<Steinberg::int32> mRefCount{1};
};

} // namespace iplug
