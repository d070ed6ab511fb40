/*
 * The constructor saves MXCSR and sets both denormal bits; the destructor writes the saved word
 * back.
 */
#include "core/ScopedDenormalMode.h"

#include <xmmintrin.h>

namespace odl
{

ScopedDenormalMode::ScopedDenormalMode()
    : mSaved(_mm_getcsr())
{
  _mm_setcsr(mSaved | kFlushToZero | kDenormalsAreZero);
}

ScopedDenormalMode::~ScopedDenormalMode()
{
  _mm_setcsr(mSaved);
}

} // namespace odl
