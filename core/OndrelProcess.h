#pragma once
// Ondrel's output loop, shared by the instrument's block and the effect
// edition's: a template, so that each block's own frame source is inlined
// into it. Audio thread only.

#include <algorithm>
#include <cmath>

#include "core/Ondrel.h"

namespace odl
{

template <class FrameSource> void Ondrel::RunOutputLoop(iplug::sample** outputs, int nFrames, FrameSource&& frame)
{
  float peakL = 0.f, peakR = 0.f;
  for (int i = 0; i < nFrames; ++i)
  {
    double left = 0.0, right = 0.0;
    frame(i, left, right);
    OutputStage(left, right);
    outputs[0][i] = left;
    outputs[1][i] = right;
    peakL = std::max(peakL, std::fabs(static_cast<float>(left)));
    peakR = std::max(peakR, std::fabs(static_cast<float>(right)));
  }

  NoteQueue.Flush(nFrames);
  RaisePeak(mPeakL, peakL);
  RaisePeak(mPeakR, peakR);
}

} // namespace odl
