/*
 * Converts a key event from the page into a host key description. A virtual-key number comes from
 * the page's keyCode when it has one, or else from the DOM code: first a fixed table of named
 * keys, then the patterns for letters, digits, numpad digits and F1 to F24. Map then gives Shift,
 * Control, Alt and Meta their left or right numbers from the code and sets the extended, repeat
 * and system-key flags. Nothing here keeps state apart from the read-only table.
 */
#include "editor/KeyForwarding.h"

#include <string>
#include <unordered_map>

namespace odl
{

namespace
{
// NumpadEnter uses Enter's number, NumpadEqual uses Equal's and NumpadComma uses NumpadDecimal's,
// so the number alone cannot tell these keys apart.
const std::unordered_map<std::string_view, int>& KeyCodeTable()
{
  // Built on first use (thread-safe static initialisation), then only read.
  static const std::unordered_map<std::string_view, int> table = {{"Space", 32},
                                                                  {"Enter", 13},
                                                                  {"NumpadEnter", 13},
                                                                  {"Tab", 9},
                                                                  {"Backspace", 8},
                                                                  {"Delete", 46},
                                                                  {"Escape", 27},
                                                                  {"ArrowUp", 38},
                                                                  {"ArrowDown", 40},
                                                                  {"ArrowLeft", 37},
                                                                  {"ArrowRight", 39},
                                                                  {"Home", 36},
                                                                  {"End", 35},
                                                                  {"PageUp", 33},
                                                                  {"PageDown", 34},
                                                                  {"Insert", 45},
                                                                  {"CapsLock", 20},
                                                                  {"ShiftLeft", 160},
                                                                  {"ShiftRight", 161},
                                                                  {"ControlLeft", 162},
                                                                  {"ControlRight", 163},
                                                                  {"AltLeft", 164},
                                                                  {"AltRight", 165},
                                                                  {"MetaLeft", 91},
                                                                  {"MetaRight", 92},
                                                                  {"ContextMenu", 93},
                                                                  {"NumLock", 144},
                                                                  {"ScrollLock", 145},
                                                                  {"Pause", 19},
                                                                  {"PrintScreen", 44},
                                                                  {"Minus", 189},
                                                                  {"Equal", 187},
                                                                  {"BracketLeft", 219},
                                                                  {"BracketRight", 221},
                                                                  {"Backslash", 220},
                                                                  {"IntlBackslash", 226},
                                                                  {"Semicolon", 186},
                                                                  {"Quote", 222},
                                                                  {"Comma", 188},
                                                                  {"Period", 190},
                                                                  {"Slash", 191},
                                                                  {"Backquote", 192},
                                                                  {"NumpadDecimal", 110},
                                                                  {"NumpadDivide", 111},
                                                                  {"NumpadMultiply", 106},
                                                                  {"NumpadSubtract", 109},
                                                                  {"NumpadAdd", 107},
                                                                  {"NumpadEqual", 187},
                                                                  {"NumpadComma", 110},
                                                                  {"NumpadClear", 12}};
  return table;
}

bool IsDigit(char c)
{
  return c >= '0' && c <= '9';
}
} // namespace

int KeyForwarding::VirtualKeyFromCode(std::string_view code)
{
  const auto& table = KeyCodeTable();
  // The table is checked before the patterns, so names such as "Space" or "NumpadEnter" never
  // reach the pattern tests below.
  if (auto it = table.find(code); it != table.end())
    return it->second;
  if (code.size() == 4 && code.substr(0, 3) == "Key")
  {
    const char c = code[3];
    // "KeyA" and "Keya" both give 'A' (65); any other fourth character gives 0 right away.
    if (c >= 'a' && c <= 'z')
      return c - 'a' + 'A';
    if (c >= 'A' && c <= 'Z')
      return c;
    return 0;
  }
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && IsDigit(code[5]))
    return code[5];
  if (code.size() == 7 && code.substr(0, 6) == "Numpad" && IsDigit(code[6]))
    return 96 + (code[6] - '0');
  if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F')
  {
    int n = 0;
    for (size_t i = 1; i < code.size(); ++i)
    {
      if (!IsDigit(code[i]))
        return 0;
      n = n * 10 + (code[i] - '0');
    }
    // "F1" gives 112 and "F24" gives 135; "F0", "F25", "F1x" and a bare "F" give 0.
    return (n >= 1 && n <= 24) ? 111 + n : 0;
  }
  return 0;
}

bool KeyForwarding::IsExtendedKey(int vk, std::string_view code)
{
  // The numbers 33 to 40 cover PageUp to ArrowDown in the table, along with Insert, Delete,
  // NumpadDivide, NumLock and the right-hand Control and Alt. NumpadEnter is recognised by its
  // code because it shares 13 with Enter.
  return (vk >= 33 && vk <= 40) || vk == 45 || vk == 46 || vk == 111 || vk == 144 || vk == 163 || vk == 165 ||
         code == "NumpadEnter";
}

std::optional<KeyForwarding::HostKey> KeyForwarding::Map(const std::string& type, const std::string& code, int keyCode,
                                                         bool repeat, bool shift, bool ctrl, bool alt, bool meta)
{
  const bool down = type == "keydown";
  // Any type other than exactly "keydown" or "keyup" gives nothing.
  if (!down && type != "keyup")
    return std::nullopt;
  // A keyCode of 1 or more wins and keeps only its low 16 bits; for 0 or less the code decides, so
  // keyCode 0 with "KeyQ" gives 81.
  int vk = keyCode >= 1 ? (keyCode & 0xFFFF) : 0;
  if (vk == 0 && !code.empty())
    vk = VirtualKeyFromCode(code);
  // The side of a modifier, from the code.
  if (vk == 16 && (code == "ShiftLeft" || code == "ShiftRight"))
    vk = code == "ShiftLeft" ? 160 : 161;
  else if (vk == 17 && (code == "ControlLeft" || code == "ControlRight"))
    vk = code == "ControlLeft" ? 162 : 163;
  else if (vk == 18 && (code == "AltLeft" || code == "AltRight"))
    vk = code == "AltLeft" ? 164 : 165;
  else if (code == "MetaLeft")
    vk = 91;
  else if (code == "MetaRight")
    vk = 92;
  // vk is still 0 only when keyCode was below 1 and the code was empty or unknown. A "MetaLeft" or
  // "MetaRight" code has already replaced any keyCode with 91 or 92.
  if (vk == 0)
    return std::nullopt;
  HostKey key;
  key.down = down;
  key.vk = vk;
  key.extended = IsExtendedKey(vk, code);
  // A key-up is always marked as previously down; a key-down is marked only when the page reports
  // a repeat.
  key.previousDown = !down || repeat;
  key.shift = shift;
  key.ctrl = ctrl;
  key.alt = alt;
  key.meta = meta;
  // Compares the number after the side mapping: F10 (111 + 10 = 121) and an Alt left at 18 are
  // flagged, while an Alt with a side code, now 164 or 165, is not.
  key.systemKey = vk == 18 || vk == 121;
  return key;
}

} // namespace odl
