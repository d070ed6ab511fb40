#pragma once
// ArpTestRig: drives an Arpeggiator block by block the way the plug-in object
// does and records every event at its absolute sample position, so tests can
// speak about step times and note order across block boundaries.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "engine/fx/ArpNoteEvent.h"
#include "engine/fx/Arpeggiator.h"

namespace odl::test
{

struct TimedArpEvent
{
  long long sample; // absolute position: block start + offset
  int kind;         // ArpNoteEvent::kNoteOn / kNoteOff
  int note;
  int channel;
  double velocity;
};

// Normalised parameter values that select a given engine value.
inline double ModeValue(int mode)
{
  return mode / 5.0;
}
inline double OctavesValue(int octaves)
{
  return (octaves - 1) / 3.0;
}
inline double RateValue(int rateIndex)
{
  return rateIndex / 11.0;
}
// Gate fraction 0.05..1 to its normalised value.
inline double GateValue(double gate)
{
  return (gate - 0.05) / 0.95;
}
// Swing 0.5..0.75 to its normalised value.
inline double SwingValue(double swing)
{
  return (swing - 0.5) / 0.25;
}

class ArpRig
{
public:
  odl::dsp::Arpeggiator arp;
  std::vector<TimedArpEvent> events;
  long long clock = 0; // samples processed so far
  int lastBlockCount = 0;

  void Configure(int mode, int octaves, int rateIndex)
  {
    arp.SetParam(0, ModeValue(mode));
    arp.SetParam(1, OctavesValue(octaves));
    arp.SetParam(2, RateValue(rateIndex));
  }

  // One block; the position is the host's quarter-note position at its start.
  int Block(int frames, double positionBeats = 0.0, bool playing = false, int capacity = odl::dsp::kArpEventCapacity)
  {
    mBuffer.assign(static_cast<size_t>(odl::dsp::kArpEventCapacity), odl::dsp::ArpNoteEvent{});
    const int n = arp.ProcessBlock(frames, mBuffer.data(), capacity, positionBeats, playing);
    for (int i = 0; i < n; ++i)
    {
      const odl::dsp::ArpNoteEvent& e = mBuffer[static_cast<size_t>(i)];
      events.push_back(TimedArpEvent{clock + e.offset, e.kind, e.note, e.channel, e.velocity});
    }
    lastBlockCount = n;
    if (frames > 0)
      clock += frames;
    return n;
  }

  // Free-running blocks (transport stopped) until `samples` more have passed.
  void RunFree(long long samples, int blockSize)
  {
    const long long end = clock + samples;
    while (clock < end)
      Block(static_cast<int>(std::min<long long>(blockSize, end - clock)));
  }

  // Blocks with the transport playing; the host position follows the sample
  // clock from `startBeat` at `startClock`, computed as a host does.
  void RunHost(long long samples, int blockSize, double tempoBpm, double sampleRate, double startBeat,
               long long startClock)
  {
    const long long end = clock + samples;
    while (clock < end)
    {
      const double position = startBeat + static_cast<double>(clock - startClock) * tempoBpm / 60.0 / sampleRate;
      Block(static_cast<int>(std::min<long long>(blockSize, end - clock)), position, true);
    }
  }

  std::vector<TimedArpEvent> Ons() const { return Filter(odl::dsp::ArpNoteEvent::kNoteOn); }
  std::vector<TimedArpEvent> Offs() const { return Filter(odl::dsp::ArpNoteEvent::kNoteOff); }

  std::vector<int> OnNotes() const
  {
    std::vector<int> notes;
    for (const TimedArpEvent& e : events)
      if (e.kind == odl::dsp::ArpNoteEvent::kNoteOn)
        notes.push_back(e.note);
    return notes;
  }

  // Distinct sample positions of note-ons (a chord counts once), in order.
  std::vector<long long> StepTimes() const
  {
    std::vector<long long> times;
    for (const TimedArpEvent& e : events)
      if (e.kind == odl::dsp::ArpNoteEvent::kNoteOn && (times.empty() || times.back() != e.sample))
        times.push_back(e.sample);
    return times;
  }

private:
  std::vector<TimedArpEvent> Filter(int kind) const
  {
    std::vector<TimedArpEvent> out;
    for (const TimedArpEvent& e : events)
      if (e.kind == kind)
        out.push_back(e);
    return out;
  }

  std::vector<odl::dsp::ArpNoteEvent> mBuffer;
};

// What the plug-in object does with the events (its note bookkeeping): it
// starts and ends notes on the layers, remembers the notes it started for
// the arpeggiator, and ends all of them when the generation changes.
class LayerNotes
{
public:
  // Called at the start of each block, before ProcessBlock, with an
  // arpeggiator that was fresh when this model was.
  void WatchGeneration(const odl::dsp::Arpeggiator& arp)
  {
    if (arp.Generation() == mGeneration)
      return;
    mGeneration = arp.Generation();
    Flush();
  }

  // Note-off for every note started for the arpeggiator.
  void Flush()
  {
    for (int note : mStarted)
      mSounding[static_cast<size_t>(note)] = 0;
    mStarted.clear();
  }

  void Apply(const TimedArpEvent& e)
  {
    if (e.kind == odl::dsp::ArpNoteEvent::kNoteOn)
    {
      ++mSounding[static_cast<size_t>(e.note)];
      mStarted.push_back(e.note);
      return;
    }
    if (mSounding[static_cast<size_t>(e.note)] == 0)
      ++mUnmatchedOffs;
    mSounding[static_cast<size_t>(e.note)] = 0;
    for (size_t i = 0; i < mStarted.size(); ++i)
      if (mStarted[i] == e.note)
      {
        mStarted[i] = mStarted.back();
        mStarted.pop_back();
        break;
      }
  }

  int SoundingCount() const
  {
    int n = 0;
    for (int c : mSounding)
      n += c > 0 ? 1 : 0;
    return n;
  }
  int UnmatchedOffs() const { return mUnmatchedOffs; }
  bool IsSounding(int note) const { return mSounding[static_cast<size_t>(note)] > 0; }

private:
  std::uint32_t mGeneration = 0;
  std::array<int, 128> mSounding{};
  std::vector<int> mStarted;
  int mUnmatchedOffs = 0;
};

} // namespace odl::test
