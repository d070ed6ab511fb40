#pragma once
// The tags of the editor protocol: the tagged messages between the plug-in
// and its editor page, and the control values the plug-in sends. Names and
// numbers are the page's (editor/page/src/host/MsgTag.ts); each table is
// written once here, as a list that the enums below and the test comparing it
// with the page's file both expand.

namespace odl
{

// Tagged messages: name, tag, then the direction (P->C from the page, C->P
// to the page) and the payload.
#define ODL_MSG_TAGS(X)                                                                                                \
  X(ParamDescription, -1)       /* C->P JSON {"id":"params","params":[...]}, sent by the platform */                   \
  X(ResizeEditor, 100)          /* P->C int32 width, int32 height (little-endian) */                                   \
  X(BankState, 200)             /* P->C text: the page's editor state */                                               \
  X(BankStateRestore, 201)      /* C->P text: the kept editor state */                                                 \
  X(PresetAction, 202)          /* P->C JSON {"operation", ...} */                                                     \
  X(PresetActionResult, 203)    /* C->P JSON OperationReply */                                                         \
  X(PresetLibrary, 204)         /* C->P JSON {"presetRoot","patches"} */                                               \
  X(UIPrefs, 205)               /* both: JSON object text */                                                           \
  X(OpenUrl, 206)               /* P->C text: a URL */                                                                 \
  X(ParamRealValue, 207)        /* C->P ParamRealValueRecord[] */                                                      \
  X(MidiPortList, 208)          /* C->P JSON {"inputs","outputs","selectedIn","selectedOut"[,"openFailed"]} */         \
  X(MidiPortSelect, 209)        /* P->C JSON {"direction","name"} */                                                   \
  X(MidiPortRefresh, 210)       /* P->C none */                                                                        \
  X(PluginVariant, 211)         /* C->P text "synth" or "fx" */                                                        \
  X(ForwardKeyEvent, 212)       /* P->C JSON key event */                                                              \
  X(ClipboardWrite, 215)        /* P->C text */                                                                        \
  X(ClipboardReadRequest, 216)  /* P->C none */                                                                        \
  X(ClipboardReadResult, 217)   /* C->P text */                                                                        \
  X(MidiLearnRequest, 218)      /* P->C JSON {"op", ...} */                                                            \
  X(MidiLearnState, 219)        /* C->P JSON {"active","selectedParamIdx","assignments"} */                            \
  X(MidiLearnActionResult, 220) /* C->P JSON {"op","status","message"[,"filePath"]} */                                 \
  X(OpenManualPdf, 221)         /* P->C text "ja" or "en" */                                                           \
  X(RequestInit, 222)           /* P->C none */

// Control values the idle tick sends: name, tag.
#define ODL_CTRL_TAGS(X)                                                                                               \
  X(OutMeterL, 0)  /* left output peak, dB */                                                                          \
  X(OutMeterR, 1)  /* right output peak, dB */                                                                         \
  X(PitchBend, 2)  /* 0..1, centre 0.5 */                                                                              \
  X(ModWheel, 3)   /* 0..1 */                                                                                          \
  X(PerfVolume, 4) /* MIDI volume 0..1 */                                                                              \
  X(HostTempo, 5)  /* beats per minute / 1000 */

#define ODL_MSG_TAG_ENUMERATOR(name, tag) kMsgTag##name = tag,
enum MsgTag : int
{
  ODL_MSG_TAGS(ODL_MSG_TAG_ENUMERATOR)
};
#undef ODL_MSG_TAG_ENUMERATOR

#define ODL_CTRL_TAG_ENUMERATOR(name, tag) kCtrlTag##name = tag,
enum CtrlTag : int
{
  ODL_CTRL_TAGS(ODL_CTRL_TAG_ENUMERATOR)
};
#undef ODL_CTRL_TAG_ENUMERATOR

} // namespace odl
