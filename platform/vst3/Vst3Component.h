#pragma once
// Vst3Component: the one object a VST3 host sees for a plug-in instance. It is
// the component (IComponent), the audio processor (IAudioProcessor) and the
// edit controller (IEditController, IUnitInfo, IMidiMapping) at once, carries
// the plug-in object and implements IPlugVST3Host for it.
//
// Buses: one stereo output; an instrument (no input channels) has no audio
// input, an effect one stereo (or mono) input; event input and output only
// when the plug-in takes and sends host MIDI. Bypassed, an effect passes its
// input through and an instrument is silent.
// Processing works in double precision; 32-bit hosts are served through
// buffers that setupProcessing allocates. process() never allocates. A block
// larger than announced (or than the buffers hold) is rendered in pieces, each
// with the transport where it begins.
//
// No exception leaves an entry point: every one that calls into the plug-in
// or allocates runs through Vst3Guard (an error answer, a log line, silence
// from process); the others only read members. setupProcessing refuses rates
// above 1,536,000 Hz.
//
// Threads: the host's UI thread for everything but process(), which runs on
// its audio thread. getState and setState may come from any thread the host
// picks.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/IPlugVST3.h"
#include "platform/vst3/Vst3MidiTranslator.h"
#include "platform/vst3/Vst3ParamLayout.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace Steinberg::Linux
{
class IRunLoop;
}

namespace iplug
{

class Vst3IdleTimer;
class Vst3PlugView;

class Vst3Component : public Steinberg::Vst::EditControllerEx1,
                      public Steinberg::Vst::IComponent,
                      public Steinberg::Vst::IAudioProcessor,
                      public Steinberg::Vst::IMidiMapping,
                      public Steinberg::Vst::IProcessContextRequirements,
                      public IPlugVST3Host
{
public:
  // Takes ownership of the plug-in object. factoryContext is the host context
  // the factory was given (may be null).
  Vst3Component(std::unique_ptr<IPlugVST3> plug, Steinberg::FUnknown* factoryContext);
  ~Vst3Component() override;

  // Wrapper objects alive in this process.
  static int LiveInstances();

  // The transport `frames` samples after `blockStart`: while it plays, the
  // quarter-note and sample positions move on at the tempo (and the bar start
  // with them, where the host gave one); stopped, nothing moves. A host that
  // loops cuts its blocks at the loop's end, so positions run on linearly.
  static ITimeInfo AdvanceTimeInfo(const ITimeInfo& blockStart, int frames, double sampleRate);
  bool IsBypassed() const { return mBypass.load(std::memory_order_relaxed); }

  // IPluginBase
  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  Steinberg::tresult PLUGIN_API terminate() override;

  // IComponent
  Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
  Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
  Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
  Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                           Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
  Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                               Steinberg::Vst::RoutingInfo& outInfo) override;
  Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                            Steinberg::int32 index, Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
  // The component's and the controller's state are the same: the plug-in's
  // chunk followed by an int32 bypass word. setState reads the whole stream
  // before it applies anything, and refuses one whose read fails before the
  // end it reports, leaving the state as it was; a stream that is only short
  // is read to its end and applied as far as it goes.
  Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
  Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;

  // IEditController
  Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
  Steinberg::int32 PLUGIN_API getParameterCount() override;
  Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex,
                                                 Steinberg::Vst::ParameterInfo& info) override;
  Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID tag,
                                                      Steinberg::Vst::ParamValue valueNormalized,
                                                      Steinberg::Vst::String128 string) override;
  Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID tag, Steinberg::Vst::TChar* string,
                                                      Steinberg::Vst::ParamValue& valueNormalized) override;
  Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID tag,
                                                               Steinberg::Vst::ParamValue valueNormalized) override;
  Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized(Steinberg::Vst::ParamID tag,
                                                               Steinberg::Vst::ParamValue plainValue) override;
  Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID tag) override;
  Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID tag,
                                                   Steinberg::Vst::ParamValue value) override;
  Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
  Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

  // IUnitInfo
  Steinberg::int32 PLUGIN_API getUnitCount() override;
  Steinberg::tresult PLUGIN_API getUnitInfo(Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;

  // IAudioProcessor
  Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                                   Steinberg::Vst::SpeakerArrangement* outputs,
                                                   Steinberg::int32 numOuts) override;
  Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                  Steinberg::Vst::SpeakerArrangement& arr) override;
  Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
  Steinberg::uint32 PLUGIN_API getLatencySamples() override;
  Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
  Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
  Steinberg::uint32 PLUGIN_API getTailSamples() override;

  // IMidiMapping
  Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                            Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                            Steinberg::Vst::ParamID& id) override;

  // IProcessContextRequirements
  Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override;

  // IPlugVST3Host
  void BeginEdit(int paramIdx) override;
  void PerformEdit(int paramIdx, double normalizedValue) override;
  void EndEdit(int paramIdx) override;
  bool ResizeView(int width, int height) override;

  // From the editor view (UI thread): it was attached, with the run loop its
  // frame offers (may be null), or it was removed or destroyed.
  void ViewOpened(Vst3PlugView* view, Steinberg::Linux::IRunLoop* runLoop);
  void ViewClosed(Vst3PlugView* view);

  OBJ_METHODS(Vst3Component, EditControllerEx1)
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  REFCOUNT_METHODS(EditControllerEx1)

private:
  void AttachRunLoopFrom(Steinberg::FUnknown* context);
  void IdentifyHost(Steinberg::FUnknown* context);
  void ApplyParameterChanges(Steinberg::Vst::IParameterChanges& changes);
  void UpdateTimeInfo(const Steinberg::Vst::ProcessContext& context);
  void RenderAudio(Steinberg::Vst::ProcessData& data, int nFrames);
  // Renders the block in pieces of at most the announced block size (and
  // never more than the scratch buffers hold): straight into the host's
  // 64-bit buffers when `direct` is given, else into the scratch buffers,
  // copied to float outputs when given (neither: the samples are discarded).
  // Every piece sees the transport where it begins.
  // The host's input channels (at most two) in its sample size; null where
  // it gave none.
  struct Inputs
  {
    double* m64[2] = {nullptr, nullptr};
    float* m32[2] = {nullptr, nullptr};
  };
  Inputs InputsOf(const Steinberg::Vst::ProcessData& data) const;
  void RenderPieces(const Inputs& in, int nFrames, double** direct, float** floatOuts, int nFloatOuts);
  // Bypassed effect: the input to the output (mono to both channels).
  static void PassThrough(const Inputs& in, Steinberg::Vst::AudioBusBuffers& out, bool is64, int nFrames);
  // Before processing is set up there is nothing to render: the host gets silence.
  void Silence(Steinberg::Vst::ProcessData& data, int nFrames);
  Vst3IdleTimer* IdleTimer() const;

  std::unique_ptr<IPlugVST3> mPlug;
  Vst3ParamLayout mLayout;
  Vst3MidiTranslator mMidi;
  std::vector<double> mScratch[2];
  std::vector<double> mScratchIn[2];
  int mInputChannels = 2;
  int mScratchFrames = 0;
  bool mSetUp = false;
  bool mActive = false;
  Steinberg::int32 mSampleSize = Steinberg::Vst::kSample32;
  std::atomic<bool> mBypass{false};
  bool mBusActive[4] = {true, true, true, true}; // audio out, event in, event out, audio in
  // Guards the host's component handler against the idle timer's thread.
  std::recursive_mutex mHandlerMutex;
  bool mRunLoopFromContext = false;
  // The open editor view and whether the idle tick runs on its frame's run loop.
  Vst3PlugView* mOpenView = nullptr;
  bool mRunLoopFromView = false;
};

} // namespace iplug
