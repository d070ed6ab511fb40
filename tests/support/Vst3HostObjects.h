#pragma once
// The host-side objects a VST3 plug-in talks to, written once for every test
// program that plays a host: parameter changes, event lists, a run loop, a
// frame, a host context and a component handler (one class a file in
// support/vst3/). They use only the SDK's interface definitions, so a program
// that loads the built bundle (and links none of the plug-in's code) and one
// that builds the wrapper around the plug-in object share them. Everything is
// used from the test's thread.

#include "support/vst3/ComponentHandler.h"
#include "support/vst3/EventList.h"
#include "support/vst3/HostContext.h"
#include "support/vst3/ParamValueQueue.h"
#include "support/vst3/ParameterChanges.h"
#include "support/vst3/PlugFrame.h"
#include "support/vst3/RunLoop.h"
#include "support/vst3/Vst3FUnknown.h"
#include "support/vst3/Vst3HostText.h"
