#pragma once
// Plug-in objects of either edition made the way the tests need them, in one
// place: the idle timer manual (no thread runs; the object ticks when the
// test calls OnIdle), then, as a host prepares an instance, every parameter
// at its default, the sample rate and the largest block set, and a reset.
// `Plug` is Ondrel, OndrelFx or a test's subclass of either; the arguments go
// to its constructor. Test thread only.

#include <memory>
#include <utility>

#include "platform/IPlugConstants.h"
#include "support/ScopedTimerFactory.h"

namespace odl::test
{

struct PrepareOptions
{
  double sampleRate = 48000.0;
  int blockSize = 512;
};

// The object with a manual idle timer, not yet prepared (a test that puts
// something in place before the reset, or looks at the object as made).
template <class Plug, class... Args> std::unique_ptr<Plug> MakeWithManualTimer(Args&&... args)
{
  ScopedTimerFactory manual(ScopedTimerFactory::Manual());
  return std::make_unique<Plug>(std::forward<Args>(args)...);
}

// What a host does before the first block.
template <class Plug> void Prepare(Plug& plug, const PrepareOptions& options = {})
{
  plug.OnParamReset(iplug::kReset);
  plug.SetSampleRate(options.sampleRate);
  plug.SetBlockSize(options.blockSize);
  plug.OnReset();
}

template <class Plug, class... Args> std::unique_ptr<Plug> MakePrepared(const PrepareOptions& options, Args&&... args)
{
  auto plug = MakeWithManualTimer<Plug>(std::forward<Args>(args)...);
  Prepare(*plug, options);
  return plug;
}

} // namespace odl::test
