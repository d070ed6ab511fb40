// No exception leaves the module: when the plug-in object throws inside an
// entry point, the host gets an error (and silence from process), the failure
// is counted for the log, and the instance keeps working afterwards.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/IPlugAPIBase.h"
#include "platform/IPlugVST3.h"
#include "platform/vst3/Vst3Component.h"
#include "platform/vst3/Vst3Guard.h"
#include "platform/vst3/Vst3IdleTimer.h"
#include "pluginterfaces/gui/iplugview.h"
#include "public.sdk/source/common/memorystream.h"
#include "support/AllocationCounter.h"
#include "support/ScopedTimerFactory.h"
#include "support/Vst3HostObjects.h"

namespace
{

using namespace Steinberg;
using namespace Steinberg::Vst;

iplug::Config ThrowingConfig()
{
  iplug::Config c;
  c.nParams = 1;
  c.channelIOStr = "0-2";
  c.pluginName = "Thrower";
  c.plugType = iplug::kInstrument;
  c.plugDoesMidiIn = true;
  return c;
}

// Renders a constant 0.25 unless told to throw from one of its calls.
class ThrowingPlug : public iplug::IPlugVST3
{
public:
  ThrowingPlug()
      : IPlugVST3(ThrowingConfig())
  {
    GetParam(0)->InitDouble("P", 0.5, 0.0, 1.0, 0.001);
  }

  // Each override checks its own tag before doing any work. A call armed to fail therefore throws
  // before the plug-in or its base class changes anything.
  void OnReset() override { MaybeThrow("reset"); }
  void OnActivate(bool) override { MaybeThrow("activate"); }
  // The throw comes before the base class writes into chunk, so getState fails without the plug-in
  // having written anything.
  bool SerializeState(iplug::IByteChunk& chunk) const override
  {
    MaybeThrow("save");
    return IPlugVST3::SerializeState(chunk);
  }
  int UnserializeState(const iplug::IByteChunk& chunk, int startPos) override
  {
    MaybeThrow("restore");
    return IPlugVST3::UnserializeState(chunk, startPos);
  }
  // Writes 0.25 to both outputs on every frame and ignores the inputs. The tests use 0.25 to tell
  // a plug-in block apart from silence (0.0) and from buffers left untouched (7.0).
  void ProcessBlock(iplug::sample**, iplug::sample** outputs, int nFrames) override
  {
    MaybeThrow("block");
    for (int i = 0; i < nFrames; ++i)
      outputs[0][i] = outputs[1][i] = 0.25;
  }

  // Public so the fixture can arm a failure before one entry point and disarm it before the next.
  // Only the call whose tag matches throws.
  std::string mThrowIn;

private:
  // "reset" throws std::bad_alloc and every other tag throws std::runtime_error, so the guard is
  // tested with two exception types.
  void MaybeThrow(const std::string& where) const
  {
    if (where == mThrowIn && where == "reset")
      throw std::bad_alloc(); // as a rate too high for memory would
    if (where == mThrowIn)
      throw std::runtime_error("failure in " + where);
  }
};

// One entry point under test: the case name, the plug-in call armed to throw, and a callable that
// makes the host call and returns its result, which the test expects to be kInternalError.
struct GuardCase
{
  const char* name;
  const char* throwIn;
  std::function<tresult(iplug::Vst3Component&)> call;
};

// Without this, gtest would print the raw bytes of the struct (its std::function member has no
// printer) instead of the case name.
void PrintTo(const GuardCase& c, std::ostream* os)
{
  *os << c.name;
}

class Vst3EntryPoint : public ::testing::TestWithParam<GuardCase>
{
protected:
  // The component takes ownership of the plug-in. mPlug stays a borrowed pointer, valid until
  // TearDown releases the component. The instance is initialised and set up for 64-sample, 64-bit
  // blocks at 48 kHz, but it is not activated here.
  void SetUp() override
  {
    auto plug = std::make_unique<ThrowingPlug>();
    mPlug = plug.get();
    mComponent = new iplug::Vst3Component(std::move(plug), nullptr);
    ASSERT_EQ(mComponent->initialize(nullptr), kResultOk);
    ProcessSetup setup{kRealtime, kSample64, 64, 48000.0};
    ASSERT_EQ(mComponent->setupProcessing(setup), kResultOk);
  }
  // Disarms first, because a failed assertion may have ended the test while a failure was still
  // armed, and shutdown must not trip it. release() drops the reference the fixture took with new.
  void TearDown() override
  {
    mPlug->mThrowIn.clear();
    mComponent->setActive(false);
    mComponent->terminate();
    mComponent->release();
  }
  // One 64-sample block into buffers that start out as 7.
  std::vector<double> Render(tresult& result)
  {
    // The buffers start at 7.0, a value that neither silence nor the plug-in writes, so any sample
    // the component leaves alone shows up in the result.
    std::vector<double> l(64, 7.0), r(64, 7.0);
    double* ch[2] = {l.data(), r.data()};
    AudioBusBuffers out{};
    out.numChannels = 2;
    out.channelBuffers64 = ch;
    ProcessData pd{};
    pd.symbolicSampleSize = kSample64;
    pd.numSamples = 64;
    pd.numOutputs = 1;
    pd.outputs = &out;
    result = mComponent->process(pd);
    // Appends the right channel after the left, so callers compare both channels as one vector of
    // 128 samples.
    l.insert(l.end(), r.begin(), r.end());
    return l;
  }

  ThrowingPlug* mPlug = nullptr;
  iplug::Vst3Component* mComponent = nullptr;
};

TEST_P(Vst3EntryPoint, AThrowingPlugInGivesAnErrorAndTheInstanceCarriesOn)
{
  const GuardCase& c = GetParam();
  // A baseline, because the failure count is read through a static member and also grows with
  // failures from earlier tests.
  const int failuresBefore = iplug::Vst3Guard::Failures();
  mPlug->mThrowIn = c.throwIn;
  // Exactly one failure is counted per failed call, so a retry or a double count inside the guard
  // would show here.
  EXPECT_EQ(c.call(*mComponent), kInternalError);
  EXPECT_EQ(iplug::Vst3Guard::Failures(), failuresBefore + 1);
  tresult result = kResultFalse;
  // Whatever failed, the next block is silent or the plug-in's own.
  const std::vector<double> during = Render(result);
  // The failure stays armed here. In the Process case the block throws again and must be silent;
  // in the other cases the component may render silence or the plug-in's 0.25. A 7.0 (untouched
  // buffer) always fails.
  for (double x : during)
    ASSERT_TRUE(x == 0.0 || (x == 0.25 && std::string(c.throwIn) != "block")) << x;

  // Recovery the way a host would do it: disarm, set up again at 48 kHz (the SetupProcessing case
  // asked for 96 kHz), activate, then expect 0.25 on all 128 samples with kResultOk.
  mPlug->mThrowIn.clear();
  ProcessSetup setup{kRealtime, kSample64, 64, 48000.0};
  ASSERT_EQ(mComponent->setupProcessing(setup), kResultOk);
  ASSERT_EQ(mComponent->setActive(true), kResultOk);
  EXPECT_EQ(Render(result), std::vector<double>(128, 0.25));
  EXPECT_EQ(result, kResultOk);
}

// Checks both the code and the audio. It passes process()'s result through only if both channels
// came back as 0.0; otherwise it returns kResultFalse, so the expected kInternalError is not
// matched.
tresult ProcessOnce(iplug::Vst3Component& component)
{
  std::vector<double> l(64, 7.0), r(64, 7.0);
  double* ch[2] = {l.data(), r.data()};
  AudioBusBuffers out{};
  out.numChannels = 2;
  out.channelBuffers64 = ch;
  ProcessData pd{};
  pd.symbolicSampleSize = kSample64;
  pd.numSamples = 64;
  pd.numOutputs = 1;
  pd.outputs = &out;
  const tresult result = component.process(pd);
  // The failed block is silence, not what the buffers held.
  return (l == std::vector<double>(64, 0.0) && r == l) ? result : kResultFalse;
}

// Each case pairs a host call with the plug-in tag it must reach: setupProcessing with "reset",
// process with "block", setActive with "activate", getState with "save" and setState with
// "restore".
INSTANTIATE_TEST_SUITE_P(EntryPoints, Vst3EntryPoint,
                         ::testing::Values(GuardCase{"SetupProcessing", "reset",
                                                     [](iplug::Vst3Component& c)
                                                     {
                                                       ProcessSetup setup{kRealtime, kSample64, 64, 96000.0};
                                                       return c.setupProcessing(setup);
                                                     }},
                                           GuardCase{"Process", "block", &ProcessOnce},
                                           GuardCase{"SetActive", "activate",
                                                     [](iplug::Vst3Component& c) { return c.setActive(true); }},
                                           GuardCase{"GetState", "save",
                                                     [](iplug::Vst3Component& c)
                                                     {
                                                       // An empty stream for getState to write into; the
                                                       // plug-in throws before anything is written.
                                                       MemoryStream stream;
                                                       return c.getState(&stream);
                                                     }},
                                           GuardCase{"SetState", "restore",
                                                     [](iplug::Vst3Component& c)
                                                     {
                                                       // Sixteen bytes give setState something to read. The
                                                       // seek moves the position from the end of the
                                                       // written bytes back to byte 0, so reading starts at
                                                       // the beginning.
                                                       MemoryStream stream;
                                                       int32 written = 0;
                                                       char bytes[16] = {};
                                                       stream.write(bytes, sizeof(bytes), &written);
                                                       int64 pos = 0;
                                                       stream.seek(0, IBStream::kIBSeekSet, &pos);
                                                       return c.setState(&stream);
                                                     }}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace
{

iplug::Config EditorConfig()
{
  // Builds on ThrowingConfig and adds a UI, so the editor test uses the same instrument with an
  // editor.
  iplug::Config c = ThrowingConfig();
  c.plugHasUI = true;
  return c;
}

// A plug-in with an editor whose window always opens.
class EditorPlug : public iplug::IPlugVST3
{
public:
  EditorPlug()
      : IPlugVST3(EditorConfig())
  {
    GetParam(0)->InitDouble("P", 0.5, 0.0, 1.0, 0.001);
  }
  // Stops the plug-in's timer in its own destructor, so no idle tick can reach an EditorPlug that
  // is partly destroyed.
  ~EditorPlug() override { StopTimer(); }
  // Returns a non-null pointer, so opening the window succeeds without any real window being made;
  // the parent handle is ignored.
  void* OpenWindow(void*) override { return this; }
};

// setFrame allocates (the idle timer's handler for the host's run loop):
// memory running out there gives the host an error, and the next setFrame
// works.
TEST(Vst3ViewEntryPoint, ASetFrameThatRunsOutOfMemoryGivesAnErrorAndTheViewCarriesOn)
{
  iplug::Vst3Component* component = nullptr;
  {
    // The component, and with it the plug-in's timer, is created inside this block while the
    // factory is in place. That makes the timer a Vst3IdleTimer, which setFrame can move onto the
    // host's run loop.
    odl::test::ScopedTimerFactory timers([](iplug::Timer::Callback cb, int ms) -> std::unique_ptr<iplug::Timer>
                                         { return std::make_unique<iplug::Vst3IdleTimer>(std::move(cb), ms); });
    component = new iplug::Vst3Component(std::make_unique<EditorPlug>(), nullptr);
  }
  ASSERT_EQ(component->initialize(nullptr), kResultOk);
  IPlugView* view = component->createView(ViewType::kEditor);
  ASSERT_NE(view, nullptr);
  // The handle is only passed through: OpenWindow above never reads it.
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(0x4400001), kPlatformTypeX11EmbedWindowID), kResultOk);

  // The host's frame offers its run loop, which takes timers and refuses
  // file-descriptor handlers.
  odl::test::RunLoop runLoop;
  odl::test::PlugFrame frame(&runLoop);
  const int failuresBefore = iplug::Vst3Guard::Failures();
  tresult result = kResultOk;
  {
    odl::test::AllocationCounter allocations;
    // Only the next allocation inside this scope fails. The one setFrame makes raises
    // std::bad_alloc, which the guard turns into kInternalError.
    allocations.FailNext();
    result = view->setFrame(&frame);
  }
  EXPECT_EQ(result, kInternalError);
  EXPECT_EQ(iplug::Vst3Guard::Failures(), failuresBefore + 1);
  // The failed setFrame left no timer registered, so nothing stale fires from the host's loop.
  EXPECT_EQ(runLoop.NTimers(), 0);

  EXPECT_EQ(view->setFrame(&frame), kResultTrue);
  EXPECT_EQ(runLoop.NTimers(), 1);

  // Teardown order: detach the view, clear the frame (which takes the timer off the run loop, so
  // NTimers drops to 0), release the view, and only then end the component. runLoop and frame
  // outlive the view's use of them.
  view->removed();
  view->setFrame(nullptr);
  view->release();
  EXPECT_EQ(runLoop.NTimers(), 0);
  component->terminate();
  component->release();
}

} // namespace
