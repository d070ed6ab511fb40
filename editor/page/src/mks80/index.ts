// The page's MKS-80 codec: reading dump files, converting dumps into patch
// documents and encoding sounds and banks as DAT messages in MIDI files.
export * from "./sysexReaders";
export * from "./toneCodec";
export * from "./dumpAnalysis";
export * from "./patchDocuments";
export * from "./datFrames";
export * from "./dumpConversion";
export * from "./bankExport";
export * from "./dumpFlows";
