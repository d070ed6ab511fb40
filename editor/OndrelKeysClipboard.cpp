// Ondrel: keys the page did not use go to the host's window, and the page's
// copy and paste go through the desktop clipboard. Both are carried out by the
// web view's backend (on Linux the editor helper program). UI thread.

#include "core/Logger.h"
#include "core/MsgTag.h"
#include "core/Ondrel.h"
#include "editor/KeyForwarding.h"

namespace odl
{

void Ondrel::ForwardKeyToHost(const std::string& type, const std::string& key, const std::string& code, int keyCode,
                              bool repeat, bool shift, bool ctrl, bool alt, bool meta)
{
  (void)key;
  if (type == "keydown")
  {
    const int host = static_cast<int>(GetHost());
    ODL_LOG("KeyFwd: host=%d mode=%s code=%s", host, (host == 21 || host == 34) ? "post" : "send", code.c_str());
  }
  const auto mapped = KeyForwarding::Map(type, code, keyCode, repeat, shift, ctrl, alt, meta);
  if (!mapped)
    return;
  iplug::HostKeyEvent event;
  event.down = mapped->down;
  event.vk = mapped->vk;
  event.extended = mapped->extended;
  event.repeat = mapped->down && repeat;
  event.modifiers = (shift ? iplug::HostKeyEvent::kShift : 0u) | (ctrl ? iplug::HostKeyEvent::kCtrl : 0u) |
                    (alt ? iplug::HostKeyEvent::kAlt : 0u) | (meta ? iplug::HostKeyEvent::kMeta : 0u);
  SendHostKey(event);
}

void Ondrel::SetClipboardText(const std::string& text)
{
  // A failed write is silent: the page treats the copy as done.
  iplug::IWebView::SetClipboardText(text);
}

void Ondrel::SendClipboardTextToPage()
{
  RequestClipboardText(
      [this](const std::string& text)
      { SendArbitraryMsgFromDelegate(kMsgTagClipboardReadResult, static_cast<int>(text.size()), text.data()); });
}

} // namespace odl
