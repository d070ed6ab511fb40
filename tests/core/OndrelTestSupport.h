#pragma once
// A plug-in object for tests: its idle timer is manual (no thread runs), and
// it renders blocks into owned buffers.

#include <memory>
#include <vector>

#include "core/Ondrel.h"
#include "support/PreparedPlugin.h"

namespace odl::test
{

class TestOndrel : public Ondrel
{
public:
  using Ondrel::FlushPendingNoteOffs;
  using Ondrel::mArpHeldCount;
  using Ondrel::mMidiVolumeGain;
  using Ondrel::mPitchBend;

  static std::unique_ptr<TestOndrel> Make(double sampleRate = 48000.0)
  {
    return MakePrepared<TestOndrel>({sampleRate});
  }

  TestOndrel()
      : Ondrel(iplug::InstanceInfo{})
  {
  }

  // Sets a parameter from the UI thread's side (applied at the next block).
  void SetPlain(int idx, double plain)
  {
    GetParam(idx)->Set(plain);
    OnParamChange(idx, iplug::kUI, -1);
  }

  void Render(int frames, std::vector<double>& left, std::vector<double>& right)
  {
    left.assign(static_cast<size_t>(frames), 0.0);
    right.assign(static_cast<size_t>(frames), 0.0);
    double* outs[2] = {left.data(), right.data()};
    ProcessBlock(nullptr, outs, frames);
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

  void Cc(int cc, int value)
  {
    iplug::IMidiMsg m;
    m.MakeControlChangeMsg(cc, value);
    ProcessMidiMsg(m);
  }
};

} // namespace odl::test
