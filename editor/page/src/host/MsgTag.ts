// Tags of the tagged messages between the page and the plug-in, and the
// control tags of the control values the plug-in sends. The plug-in's table
// (core/MsgTag.h) has the same names and numbers; a test of the plug-in reads
// this file and compares the two.
export const MsgTag = {
  ParamDescription: -1,
  ResizeEditor: 100,
  BankState: 200,
  BankStateRestore: 201,
  PresetAction: 202,
  PresetActionResult: 203,
  PresetLibrary: 204,
  UIPrefs: 205,
  OpenUrl: 206,
  ParamRealValue: 207,
  MidiPortList: 208,
  MidiPortSelect: 209,
  MidiPortRefresh: 210,
  PluginVariant: 211,
  ForwardKeyEvent: 212,
  ClipboardWrite: 215,
  ClipboardReadRequest: 216,
  ClipboardReadResult: 217,
  MidiLearnRequest: 218,
  MidiLearnState: 219,
  MidiLearnActionResult: 220,
  OpenManualPdf: 221,
  RequestInit: 222,
} as const;
export type MsgTag = (typeof MsgTag)[keyof typeof MsgTag];

export const CtrlTag = {
  OutMeterL: 0,
  OutMeterR: 1,
  PitchBend: 2,
  ModWheel: 3,
  PerfVolume: 4,
  HostTempo: 5,
} as const;
export type CtrlTag = (typeof CtrlTag)[keyof typeof CtrlTag];

// The page sends no control tag with its tagged messages.
export const NoCtrlTag = -1;
