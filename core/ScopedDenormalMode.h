#pragma once
// ScopedDenormalMode: flush-to-zero and denormals-are-zero for as long as the
// object lives. The processor's previous floating-point mode comes back when
// it goes, however the scope ends (return or exception). Audio thread.

namespace odl
{

class ScopedDenormalMode
{
public:
  ScopedDenormalMode();
  ~ScopedDenormalMode();
  ScopedDenormalMode(const ScopedDenormalMode&) = delete;
  ScopedDenormalMode& operator=(const ScopedDenormalMode&) = delete;

  // The MXCSR bits this guard switches on.
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;

private:
  unsigned mSaved;
};

} // namespace odl
