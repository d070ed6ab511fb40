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
// Hidden MIDI parameters: every point a host sends at a value that a MIDI
// message carries is that message, repeated or not, on any channel, with the
// transport running or stopped; the engine merges the channels and also takes
// values from the page and the controller map, so a repeat may well change
// what it holds (and "all notes off" must work every time). The parameters
// read a resting value that no message carries
// (Vst3ParamLayout::MidiParamResting); a point at it is a host handing back
// what it read (after a restore, on reopening a project) and is no message:
// no pitch bend, no controller, no channel-mode message reaches the engine or
// the MIDI output from it.
//
// Audio thread only, except MidiParamValue (any thread: it reads nothing that
// changes). The storage is allocated by the constructor and a block never
// allocates. Messages beyond the capacity of one block are dropped.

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

  // One short message per point of a hidden MIDI parameter's queue, except
  // points at its resting value and points that are not numbers.
  void AddFromMidiParamQueue(Steinberg::Vst::IParamValueQueue& queue, int channel, int controller);
  // Any thread: the value the hidden MIDI parameter reads (its resting
  // value); 0 for a channel or controller out of range.
  static double MidiParamValue(int channel, int controller);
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
  std::vector<Pending> mPending;
  int mCount = 0;
  int mDropped = 0;
};

} // namespace iplug
