#pragma once
// The tags of the messages between the plug-in and its editor page. Names
// are the page's; P->C from the page, C->P to the page.

namespace odl
{

enum MsgTag
{
  kMsgTagParamDescription = -1,   // C->P JSON {"id":"params","params":[...]}
  kMsgTagResizeEditor = 100,      // P->C int32 width, int32 height (little-endian)
  kMsgTagBankState = 200,         // P->C text: the page's editor state
  kMsgTagBankStateRestore = 201,  // C->P text: the kept editor state
  kMsgTagPresetAction = 202,      // P->C JSON {"operation", ...}
  kMsgTagPresetActionReply = 203, // C->P JSON OperationReply
  kMsgTagPresetLibraryList = 204, // C->P JSON {"presetRoot","patches"}
  kMsgTagUIPrefs = 205,           // both: JSON object text
  kMsgTagOpenUrl = 206,           // P->C text: a URL
  kMsgTagParamRealValues = 207,   // C->P ParamRealValueRecord[]
  kMsgTagMidiPortList = 208,      // C->P JSON
  kMsgTagMidiPortSelect = 209,    // P->C JSON {"direction","name"}
  kMsgTagMidiPortRefresh = 210,   // P->C none
  kMsgTagPluginVariant = 211,     // C->P text "synth" or "fx"
  kMsgTagForwardKeyEvent = 212,   // P->C JSON key event
  kMsgTagClipboardWrite = 215,    // P->C text
  kMsgTagClipboardRead = 216,     // P->C none
  kMsgTagClipboardText = 217,     // C->P text
  kMsgTagMidiLearnRequest = 218,  // P->C JSON {"op", ...}
  kMsgTagMidiLearnMapState = 219, // C->P JSON
  kMsgTagMidiLearnResult = 220,   // C->P JSON
  kMsgTagOpenManualPdf = 221,     // P->C text "ja" or "en"
  kMsgTagRequestInit = 222        // P->C none
};

} // namespace odl
