#pragma once
// EditionFactory: the one place that makes an edition's plug-in object, for
// every format: the instrument is an Ondrel, the effect edition an OndrelFx.
// A format that wraps the object in a class of its own (the standalone
// program's AppPlugin) names that class template as the shell.
//
// The object's memory comes from a non-throwing allocation: null when there
// is none; an exception of the constructor passes on. Called on the thread
// where the format constructs instances, under the format's own rules (the
// VST3 and AAX factories hold their construction lock).

#include <memory>
#include <new>
#include <type_traits>

#include "core/Ondrel.h"
#include "core/OndrelConfig.h"
#include "fxedition/OndrelFx.h"

namespace odl
{

class EditionFactory
{
public:
  // The class of an edition's plug-in object.
  template <Edition E> using Class = std::conditional_t<E == Edition::Effect, OndrelFx, Ondrel>;
  // No shell: the plug-in object itself.
  template <class Object> using Plain = Object;

  template <Edition E, template <class> class Shell = Plain>
  static std::unique_ptr<Shell<Class<E>>> Make(const iplug::InstanceInfo& info)
  {
    if constexpr (E == Edition::Effect)
      return std::unique_ptr<Shell<OndrelFx>>(new (std::nothrow) Shell<OndrelFx>(info));
    else
      return std::unique_ptr<Shell<Ondrel>>(new (std::nothrow) Shell<Ondrel>(info, Edition::Instrument));
  }

  // The edition chosen at run time (the AAX factory serves both).
  static std::unique_ptr<OndrelBase> Make(Edition edition, const iplug::InstanceInfo& info);
};

} // namespace odl
