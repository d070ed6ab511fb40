// The codec under test and the page's Base64 reader.
export * from "../../../src/mks80";
export { base64ToBytes as base64ToBytesForTest } from "../../../src/host/Base64";
