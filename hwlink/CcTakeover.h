#pragma once
// How a mapped MIDI controller takes over a parameter. The controller's value
// v (0..127) meets the parameter's current normalized value n:
//   jump     the parameter goes to v / 127 at once;
//   pickup   nothing happens until the controller has caught the parameter
//            (within half a step of it, passed through it, or it is still
//            where this controller left it);
//   scaling  the controller moves the parameter relative to where it was:
//            its travel towards 127 covers the rest of the range above the
//            parameter and its travel towards 0 the rest below, so the
//            parameter never jumps and still reaches both ends.
// Audio thread; plain arithmetic, no allocation.

#include <cstdint>

namespace odl::hwlink
{

enum KnobMode : int32_t
{
  kKnobJump = 0,
  kKnobPickup = 1,
  kKnobScaling = 2
};

// One parameter's take-over record; -1 in a field means none.
struct CcTakeoverState
{
  int32_t lastCc = -1;  // the last controller value received
  double lastNorm = -1; // the parameter's value after this controller last set it
  double anchor = -1;   // the reference value of scaling
};

struct CcTakeoverResult
{
  bool accepted = false;
  double value = 0.0; // the new normalized value when accepted
};

// `mode` outside 0..2 acts as scaling; `v` is 0..127.
CcTakeoverResult ApplyCcTakeover(CcTakeoverState& state, int32_t mode, int32_t v, double n);

} // namespace odl::hwlink
