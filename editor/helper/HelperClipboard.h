#pragma once
// HelperClipboard: the desktop clipboard (CLIPBOARD selection) for the page's
// copy and paste. Writing hands the text to GTK (made valid UTF-8 first, and
// offered to a clipboard manager so it outlives the helper). Reading is
// asynchronous (no nested main loop): the answer arrives later as one line
// {"ev":"result","id":n,"value":text}, an empty text when the clipboard holds
// none (only a picture, say) or cannot be read. GTK main thread.

#include <cstdint>
#include <functional>
#include <string>

namespace odl::helper
{

class HelperClipboard
{
public:
  using Reply = std::function<void(uint64_t id, const std::string& text)>;

  static void SetText(const std::string& text);
  static void RequestText(uint64_t id, Reply reply);
  // Invalid UTF-8 sequences replaced by U+FFFD.
  static std::string ValidUtf8(const char* text, size_t size);
};

} // namespace odl::helper
