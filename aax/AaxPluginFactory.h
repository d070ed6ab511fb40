#pragma once
// AaxPluginFactory: makes plug-in objects for the AAX builds. Every
// construction in the process runs under one construction lock (made on first
// use, destroyed at exit), so constructions never overlap. Before the first
// one, the web view's browser arguments are prepared (AaxBrowserArguments),
// while no thread of ours runs yet. A constructor's exception leaves the lock,
// frees the memory and passes on; a failed allocation gives null.

#include <memory>
#include <mutex>

#include "core/Ondrel.h"

namespace odl::aax
{

class AaxPluginFactory
{
public:
  static std::unique_ptr<OndrelBase> CreatePluginInstance(const iplug::InstanceInfo& info, Edition edition);

private:
  static std::mutex& ConstructionLock();
};

} // namespace odl::aax
