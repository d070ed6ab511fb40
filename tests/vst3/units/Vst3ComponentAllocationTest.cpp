// process() never allocates: notes, controller parameters, automation, MIDI
// out, both sample sizes and blocks larger than announced. The wrapper is
// built here around the real plug-in object.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/AllocationCounter.h"

#include "core/Ondrel.h"
#include "platform/IPlugAPIBase.h"
#include "platform/vst3/Vst3Component.h"
#include "platform/vst3/Vst3IdleTimer.h"
#include "platform/vst3/Vst3ParamLayout.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "tests/support/CaseName.h"
#include "support/ScopedTimerFactory.h"
#include "support/Vst3HostObjects.h"

namespace
{

using namespace Steinberg;
using namespace Steinberg::Vst;
using odl::test::EventList;
using odl::test::ParameterChanges;

// Every note gets velocity 0.9; only the type and offset tell an on from an off.
Event Note(bool on, int offset, int pitch)
{
  Event e{};
  e.sampleOffset = offset;
  e.type = on ? Event::kNoteOnEvent : Event::kNoteOffEvent;
  e.noteOn.pitch = static_cast<int16>(pitch);
  e.noteOn.velocity = 0.9f;
  return e;
}

// As in the module: the plug-in base makes Vst3IdleTimers, started by the
// wrapper once the plug-in is complete.
iplug::IPlugAPIBase::TimerFactory TheModulesTimers()
{
  return [](iplug::Timer::Callback cb, int ms) -> std::unique_ptr<iplug::Timer>
  { return std::make_unique<iplug::Vst3IdleTimer>(std::move(cb), ms); };
}

// announced is the maxSamplesPerBlock passed to setupProcessing; block is numSamples of every
// call. Cases with 700 against 64 test blocks larger than announced.
struct SizeCase
{
  int32 sampleSize;
  int32 announced;
  int32 block;
};

class Vst3ComponentProcess : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(Vst3ComponentProcess, NeverAllocates)
{
  const SizeCase c = GetParam();
  iplug::Vst3Component* component = nullptr;
  {
    // The factory is in effect only while the plug-in is constructed.
    odl::test::ScopedTimerFactory timers(TheModulesTimers());
    // The component owns the plug-in and is freed by release() at the end of the test.
    component = new iplug::Vst3Component(std::make_unique<odl::Ondrel>(iplug::InstanceInfo{}), nullptr);
  }
  ASSERT_EQ(component->initialize(nullptr), kResultOk);
  ProcessSetup setup{kRealtime, c.sampleSize, c.announced, 48000.0};
  ASSERT_EQ(component->setupProcessing(setup), kResultOk);
  ASSERT_EQ(component->setActive(true), kResultOk);

  std::vector<double> l64(static_cast<size_t>(c.block)), r64(static_cast<size_t>(c.block));
  std::vector<float> l32(static_cast<size_t>(c.block)), r32(static_cast<size_t>(c.block));
  double* ch64[2] = {l64.data(), r64.data()};
  float* ch32[2] = {l32.data(), r32.data()};
  AudioBusBuffers out{};
  out.numChannels = 2;
  out.channelBuffers64 = ch64;
  // In the SDK's AudioBusBuffers, channelBuffers32 and channelBuffers64 share storage, so 32-bit
  // cases replace the 64-bit pointers here.
  if (c.sampleSize == kSample32)
    out.channelBuffers32 = ch32;

  ParameterChanges changes;
  changes.Add(29, 0, 0.3);                                         // a tone parameter
  changes.Add(iplug::Vst3ParamLayout::MidiParamId(0, 1), 12, 0.7); // modulation wheel
  changes.Add(iplug::Vst3ParamLayout::MidiParamId(0, kPitchBend), 40, 0.6);
  EventList in;
  // The note-off lands on the last frame: 511 for a 512-frame block, 699 for a 700-frame block.
  in.mEvents = {Note(true, 0, 60), Note(true, 5, 64), Note(true, 9, 67), Note(false, c.block - 1, 64)};
  // As a host's: of fixed size, so the host's side never allocates.
  EventList outEvents(4096);

  // The same ProcessData, with the same input changes and events, is replayed on every call below.
  ProcessData data{};
  data.processMode = kRealtime;
  data.symbolicSampleSize = c.sampleSize;
  data.numSamples = c.block;
  data.numOutputs = 1;
  data.outputs = &out;
  data.inputParameterChanges = &changes;
  data.inputEvents = &in;
  data.outputEvents = &outEvents;

  // Warm up (first blocks may settle lazily prepared state).
  for (int i = 0; i < 4; ++i)
  {
    // The output list is emptied before each call so its fixed capacity of 4096 is not used up
    // across the 20 calls.
    outEvents.Clear();
    component->process(data);
  }
  long allocations = 0;
  for (int i = 0; i < 16; ++i)
  {
    outEvents.Clear();
    // The counter covers only the process call. Clear runs before it, so the host side is not
    // counted.
    odl::test::AllocationCounter count;
    component->process(data);
    allocations += count.Count();
  }
  // This is the sum over the 16 measured calls; the warm-up calls are not counted.
  EXPECT_EQ(allocations, 0);
  // outEvents holds only the last call's output, since it is cleared before each call.
  EXPECT_FALSE(outEvents.mEvents.empty()); // the notes went through

  // Deactivate, then terminate, then release, mirroring the start-up order in reverse.
  component->setActive(false);
  component->terminate();
  component->release();
}

// This covers both sample sizes, each with a block equal to the announced size (512) and one
// larger than it (700 against 64).
INSTANTIATE_TEST_SUITE_P(Sizes, Vst3ComponentProcess,
                         ::testing::Values(SizeCase{kSample64, 512, 512}, SizeCase{kSample32, 512, 512},
                                           SizeCase{kSample32, 64, 700}, SizeCase{kSample64, 64, 700}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName(c.sampleSize == kSample32 ? "Sample32" : "Sample64", "Announced",
                                                      c.announced, "Block", c.block);
                         });

} // namespace
