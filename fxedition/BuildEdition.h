#pragma once
// The edition an entry file is built as. The build defines ODL_EFFECT_EDITION
// to 0 (the instrument) or 1 (the effect edition) for every entry file of a
// format (the VST3 and AAX modules, the standalone programs); the code reads
// kBuildEdition, never the macro. A file compiled without the definition, or
// with another value, does not build.

#include "core/OndrelConfig.h"

#ifndef ODL_EFFECT_EDITION
#error "ODL_EFFECT_EDITION is not defined: the build defines it to 0 or 1 (odl_build_edition in CMake)"
#endif
static_assert(ODL_EFFECT_EDITION == 0 || ODL_EFFECT_EDITION == 1, "ODL_EFFECT_EDITION is 0 or 1");

namespace odl
{

constexpr Edition kBuildEdition = ODL_EFFECT_EDITION ? Edition::Effect : Edition::Instrument;

} // namespace odl
