// One parameter's plain value (in its own units) as the plug-in sends it in
// ParamRealValue: 12 packed little-endian bytes, int32 index then float64 value.
export interface ParamRealValueRecord {
  paramIdx: number;
  value: number;
}

export const ParamRealValueRecordSize = 12;

// Every whole record of the payload; a trailing partial record is ignored.
export function decodeParamRealValueRecords(bytes: Uint8Array): ParamRealValueRecord[] {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const count = Math.floor(bytes.byteLength / ParamRealValueRecordSize);
  const records: ParamRealValueRecord[] = [];
  for (let i = 0; i < count; i++) {
    const at = i * ParamRealValueRecordSize;
    records.push({ paramIdx: view.getInt32(at, true), value: view.getFloat64(at + 4, true) });
  }
  return records;
}
