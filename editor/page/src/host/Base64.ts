// Base64 with the standard alphabet and "=" padding, both ways, through the
// browser's own encoder: bytes become a binary string one byte per character.

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}

export function textToBase64(text: string): string {
  return bytesToBase64(new TextEncoder().encode(text));
}

// A payload that is not valid Base64 counts as empty.
export function base64ToBytes(base64: string): Uint8Array {
  let binary: string;
  try {
    binary = atob(base64);
  } catch {
    return new Uint8Array(0);
  }
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

const strictUtf8 = new TextDecoder("utf-8", { fatal: true });

// Throws on bytes that are not UTF-8, so that the caller reports the message
// as unreadable instead of showing replacement characters.
export function base64ToText(base64: string): string {
  return strictUtf8.decode(base64ToBytes(base64));
}
