#pragma once
// HostKeySender: a key the page did not use, sent as an X11 key event to the
// host's top-level window: the highest ancestor of the host's editor window
// that a window manager knows as a client (it has WM_STATE), else the highest
// one below the root. The virtual-key code (Windows numbering) becomes a
// keysym and then the display's key code; the page's modifiers become the
// event's state. GTK main thread of the helper.

#include <X11/Xlib.h>

namespace odl::helper
{

class HostKeySender
{
public:
  // X11 modifier state for the modifier bits of the plug-in's "key" command
  // (1 shift, 2 control, 4 alt, 8 meta).
  static unsigned int StateFromModifiers(unsigned modifiers);
  // The keysym of a virtual-key code; 0 when there is none.
  static KeySym KeysymFromVirtualKey(int vk, bool extended);
  // The window the host's shortcuts listen on, starting from the editor's parent.
  static Window TopLevelOf(Display* display, Window window);
  // Sends one key event; false when the key has no key code on this display.
  static bool Send(Display* display, Window parent, bool down, int vk, bool extended, unsigned modifiers);
};

} // namespace odl::helper
