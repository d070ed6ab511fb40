#pragma once
// An effect-edition object for tests: manual idle timer, and blocks rendered
// from given inputs into owned buffers.

#include <cmath>
#include <memory>
#include <vector>

#include "fxedition/OndrelFx.h"
#include "support/PreparedPlugin.h"

namespace odl::test
{

class TestOndrelFx : public OndrelFx
{
public:
  using Ondrel::mOversampling;

  static std::unique_ptr<TestOndrelFx> Make(double sampleRate = 48000.0)
  {
    return MakePrepared<TestOndrelFx>({sampleRate});
  }

  TestOndrelFx()
      : OndrelFx(iplug::InstanceInfo{})
  {
  }

  void PrepareLayers(double rate)
  {
    mUpperLayer.Prepare(rate);
    mLowerLayer.Prepare(rate);
  }

  // A parameter set from the UI thread's side (applied at the next block).
  void SetPlain(int idx, double plain)
  {
    GetParam(idx)->Set(plain);
    OnParamChange(idx, iplug::kUI, -1);
  }

  // One block; right == nullptr gives a mono input, both null no input.
  void Render(const double* left, const double* right, int frames, std::vector<double>& outL, std::vector<double>& outR)
  {
    outL.assign(static_cast<size_t>(frames), 0.0);
    outR.assign(static_cast<size_t>(frames), 0.0);
    double* ins[2] = {const_cast<double*>(left), const_cast<double*>(right)};
    double* outs[2] = {outL.data(), outR.data()};
    ProcessBlock(ins, outs, frames);
    ClearOutgoingMidi();
  }

  void Note(bool on, int note, int channel = 0, int offset = 0, int velocity = 100)
  {
    iplug::IMidiMsg m;
    if (on)
      m.MakeNoteOnMsg(note, velocity, offset, channel);
    else
      m.MakeNoteOffMsg(note, offset, channel);
    ProcessMidiMsg(m);
  }

  void Cc(int cc, int value, int offset = 0)
  {
    iplug::IMidiMsg m;
    m.MakeControlChangeMsg(cc, value, 0, offset);
    ProcessMidiMsg(m);
  }
};

// An instrument-edition object to compare with (manual idle timer).
inline std::unique_ptr<Ondrel> MakeInstrument()
{
  return MakeWithManualTimer<Ondrel>(iplug::InstanceInfo{});
}

// A test signal: two sines (left and right differ) with a DC offset.
inline std::vector<double> TestSignal(int frames, double freq, double rate, double dc, double phase = 0.0)
{
  std::vector<double> x(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    x[static_cast<size_t>(i)] = dc + 0.5 * std::sin(phase + 2.0 * M_PI * freq * i / rate);
  return x;
}

} // namespace odl::test
