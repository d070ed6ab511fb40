/*
 * Maps a channel count to a stem format; negative counts, like 0 and counts of 3 or more, give
 * none.
 */
#include "aax/AaxPlugInSetup.h"

namespace odl::aax
{

StemFormat StemFormatForChannels(int channels)
{
  switch (channels)
  {
  case 1:
    return StemFormat::Mono;
  case 2:
    return StemFormat::Stereo;
  default:
    return StemFormat::None;
  }
}

} // namespace odl::aax
