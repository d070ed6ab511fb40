#pragma once
// KeyForwarding: a key press the page did not use (ForwardKeyEvent), turned
// into the key event that goes to the host's window. The page names keys by
// their DOM code; the host gets a virtual-key code (the Windows numbering the
// page's keyCode already uses), whether the key is an extended one, whether
// it repeats, and the modifier state from the page's message. Sending it (an X11
// key event to the host's top-level window) is the web view backend's job;
// this part is pure. UI thread (the table is built once, thread-safely).

#include <optional>
#include <string>
#include <string_view>

namespace odl
{

class KeyForwarding
{
public:
  struct HostKey
  {
    bool down = true;
    int vk = 0;
    bool extended = false;
    // Bit 30 of the Windows key message: a key-up, or a key-down that repeats.
    bool previousDown = false;
    bool shift = false, ctrl = false, alt = false, meta = false;
    // Alt and F10 are system keys on Windows (WM_SYSKEYDOWN/UP).
    bool systemKey = false;
  };

  // 0 when the code is unknown.
  static int VirtualKeyFromCode(std::string_view code);
  // Keys whose Windows key message carries the extended bit (24).
  static bool IsExtendedKey(int vk, std::string_view code);
  // The event for the host; nothing for types other than "keydown" and
  // "keyup" or when no virtual key results.
  static std::optional<HostKey> Map(const std::string& type, const std::string& code, int keyCode, bool repeat,
                                    bool shift, bool ctrl, bool alt, bool meta);
};

} // namespace odl
