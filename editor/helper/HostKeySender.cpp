/*
 * Turns the plug-in's "key" command into a synthetic X11 key event for the host. Send maps the
 * virtual-key code to a keysym and then to this display's key code. It picks the target with
 * TopLevelOf, sets the state from StateFromModifiers, and sends and flushes the event. No state is
 * kept between calls.
 */
#include "editor/helper/HostKeySender.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

namespace odl::helper
{

unsigned int HostKeySender::StateFromModifiers(unsigned modifiers)
{
  unsigned int state = 0;
  // Only the four low bits count: modifiers 3 gives ShiftMask|ControlMask.
  if (modifiers & 1u)
    state |= ShiftMask;
  if (modifiers & 2u)
    state |= ControlMask;
  if (modifiers & 4u)
    state |= Mod1Mask;
  if (modifiers & 8u)
    state |= Mod4Mask;
  return state;
}

KeySym HostKeySender::KeysymFromVirtualKey(int vk, bool extended)
{
  // Relies on consecutive keysyms. vk 'C' gives XK_a+2, XK_c, always lowercase, since shift
  // travels in the state.
  if (vk >= 'A' && vk <= 'Z')
    return XK_a + (vk - 'A');
  if (vk >= '0' && vk <= '9')
    return XK_0 + (vk - '0');
  // vk 98 gives XK_KP_0+2, XK_KP_2.
  if (vk >= 96 && vk <= 105)
    return XK_KP_0 + (vk - 96);
  // 112 to 135 cover F1 to F24: vk 113 gives XK_F2.
  if (vk >= 112 && vk <= 135)
    return XK_F1 + (vk - 112);
  switch (vk)
  {
  case 8:
    return XK_BackSpace;
  case 9:
    return XK_Tab;
  case 12:
    return XK_KP_Begin;
  case 13:
    // The extended flag separates keypad Enter from the main Return key.
    return extended ? XK_KP_Enter : XK_Return;
  case 16:
  // The generic code and the left-side code share the left keysym.
  case 160:
    return XK_Shift_L;
  case 161:
    return XK_Shift_R;
  case 17:
  case 162:
    return XK_Control_L;
  case 163:
    return XK_Control_R;
  case 18:
  case 164:
    return XK_Alt_L;
  case 165:
    return XK_Alt_R;
  case 19:
    return XK_Pause;
  case 20:
    return XK_Caps_Lock;
  case 27:
    return XK_Escape;
  case 32:
    return XK_space;
  case 33:
    return XK_Prior;
  case 34:
    return XK_Next;
  case 35:
    return XK_End;
  case 36:
    return XK_Home;
  case 37:
    return XK_Left;
  case 38:
    return XK_Up;
  case 39:
    return XK_Right;
  case 40:
    return XK_Down;
  case 44:
    return XK_Print;
  case 45:
    return XK_Insert;
  case 46:
    return XK_Delete;
  case 91:
    return XK_Super_L;
  case 92:
    return XK_Super_R;
  case 93:
    return XK_Menu;
  case 106:
    return XK_KP_Multiply;
  case 107:
    return XK_KP_Add;
  case 109:
    return XK_KP_Subtract;
  case 110:
    return XK_KP_Decimal;
  case 111:
    return XK_KP_Divide;
  case 144:
    return XK_Num_Lock;
  case 145:
    return XK_Scroll_Lock;
  case 186:
    return XK_semicolon;
  case 187:
    return XK_equal;
  case 188:
    return XK_comma;
  case 189:
    return XK_minus;
  case 190:
    return XK_period;
  case 191:
    return XK_slash;
  case 192:
    return XK_grave;
  case 219:
    return XK_bracketleft;
  case 220:
    return XK_backslash;
  case 221:
    return XK_bracketright;
  case 222:
    return XK_apostrophe;
  case 226:
    return XK_less;
  default:
    // Codes with no mapping return 0, and Send then reports false.
    return 0;
  }
}

Window HostKeySender::TopLevelOf(Display* display, Window window)
{
  // With only_if_exists True this is None when no client has created the atom. The WM_STATE check
  // is then skipped and the highest window is used.
  const Atom wmState = XInternAtom(display, "WM_STATE", True);
  Window highest = window, client = 0;
  for (Window w = window; w != 0;)
  {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display, w, &root, &parent, &children, &n))
      break;
    if (children)
      XFree(children);
    if (wmState != None)
    {
      Atom type = None;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      // A zero-length read fetches only the type; a type of None means the window has no WM_STATE.
      // The loop goes on upward, so the highest such window wins.
      if (XGetWindowProperty(display, w, wmState, 0, 0, False, AnyPropertyType, &type, &format, &items, &after,
                             &data) == Success &&
          type != None)
        client = w;
      if (data)
        XFree(data);
    }
    highest = w;
    if (parent == root || parent == 0)
      break;
    w = parent;
  }
  // Without a WM_STATE window, the last window reached (normally the child of the root) is the
  // target.
  return client ? client : highest;
}

bool HostKeySender::Send(Display* display, Window parent, bool down, int vk, bool extended, unsigned modifiers)
{
  const KeySym sym = KeysymFromVirtualKey(vk, extended);
  // A keysym that this keyboard layout cannot produce gets key code 0 and is not sent.
  const KeyCode code = sym ? XKeysymToKeycode(display, sym) : 0;
  if (code == 0)
    return false;
  const Window target = TopLevelOf(display, parent);
  XKeyEvent e{};
  e.type = down ? KeyPress : KeyRelease;
  e.display = display;
  e.window = target;
  e.root = DefaultRootWindow(display);
  e.subwindow = None;
  e.time = CurrentTime;
  e.x = e.y = e.x_root = e.y_root = 1;
  e.state = StateFromModifiers(modifiers);
  e.keycode = code;
  e.same_screen = True;
  XEvent event{};
  event.xkey = e;
  const long mask = down ? KeyPressMask : KeyReleaseMask;
  XSendEvent(display, target, True, mask, &event);
  // Flushes without waiting for a round trip, since no reply is needed.
  XFlush(display);
  return true;
}

} // namespace odl::helper
