#pragma once
// Vst3MidiTranslator: MIDI between a VST3 host and the plug-in's processor.
//
// Incoming: note, poly-pressure and System Exclusive events of the host's
// event list, and the points of the hidden MIDI parameters (controllers, pitch
// bend, channel pressure), are collected for one block and handed to
// ProcessMidiMsg / ProcessSysEx in order of sample offset (equal offsets in
// the order collected). Outgoing: the processor's queued MIDI and SysEx go to
// the host's event output list.
//
// The translator keeps the last value of every hidden MIDI parameter (per
// channel and controller, starting from Vst3ParamLayout::MidiParamDefault) so
// that the controller can answer it. A point that would send the same message
// as that value sends nothing: a host that reads every parameter after a
// restore and hands each back does not bend, silence or sustain anything.
// Channel-mode controllers (120..127) are commands, not settings, and always
// pass.
//
// Audio thread only, except MidiParamValue (any thread: the values are relaxed
// atomics in a fixed array). The storage is allocated by the constructor and a
// block never allocates. Messages beyond the capacity of one block are dropped.

#include <atomic>
#include <vector>

#include "platform/IPlugMidi.h"
#include "platform/vst3/Vst3ParamLayout.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace iplug
{

class IPlugProcessor;

class Vst3MidiTranslator
{
public:
  static constexpr int kCapacity = 4096;

  Vst3MidiTranslator();

  void Clear() { mCount = 0; }
  int Count() const { return mCount; }
  int Dropped() const { return mDropped; }

  // One short message per point of a hidden MIDI parameter's queue that
  // changes the message its last value gave; points that are not numbers are
  // ignored.
  void AddFromMidiParamQueue(Steinberg::Vst::IParamValueQueue& queue, int channel, int controller);
  // Any thread: the hidden MIDI parameter's last value (0..1); 0 for a channel
  // or controller out of range.
  double MidiParamValue(int channel, int controller) const;
  // Note on/off, poly pressure, SysEx and legacy controller events.
  void AddFromEvents(Steinberg::Vst::IEventList& events);
  void AddMidi(const IMidiMsg& msg);
  void AddSysEx(const ISysEx& msg);

  // Hands the collected messages to the processor in offset order, then clears.
  void Dispatch(IPlugProcessor& processor);

  // Moves the processor's outgoing messages to the host's list; offsets are
  // limited to the block. Does not clear the processor's queue.
  static void WriteOutgoing(const IPlugProcessor& processor, Steinberg::Vst::IEventList& out, int nFrames);

  // Conversions, exposed for tests.
  static bool EventToMidi(const Steinberg::Vst::Event& e, IMidiMsg& msg);
  static bool MidiToEvent(const IMidiMsg& msg, Steinberg::Vst::Event& e);
  static IMidiMsg MidiParamToMidi(int channel, int controller, double value, int offset);

private:
  struct Pending
  {
    int mOffset = 0;
    int mSeq = 0;
    bool mIsSysEx = false;
    IMidiMsg mMsg;
    ISysEx mSysEx;
  };
  static_assert(std::atomic<double>::is_always_lock_free);
  std::vector<Pending> mPending;
  int mCount = 0;
  int mDropped = 0;
  std::atomic<double> mMidiParamValues[Vst3ParamLayout::kMidiChannels][Vst3ParamLayout::kMidiControllers];
};

} // namespace iplug
