/*
 * Wraps the GTK CLIPBOARD selection. SetText stores repaired UTF-8 and lets a clipboard manager
 * store it. RequestText hands a heap PendingRead holding the id and reply to GTK's asynchronous
 * text request, and OnText answers it.
 */
#include "editor/helper/HelperClipboard.h"

#include <cstring>
#include <memory>

#include <gtk/gtk.h>

#include "platform/CallbackGuard.h"

namespace odl::helper
{

namespace
{
struct PendingRead
{
  uint64_t id;
  HelperClipboard::Reply reply;
};

void OnText(GtkClipboard* clipboard, const gchar* text, gpointer data)
{
  (void)clipboard;
  // Owning the record here frees it when the callback returns, also when the reply throws inside
  // the guard.
  const std::unique_ptr<PendingRead> pending(static_cast<PendingRead*>(data));
  const auto body = [&]
  {
    const std::string value = text ? HelperClipboard::ValidUtf8(text, std::strlen(text)) : std::string();
    pending->reply(pending->id, value);
  };
  iplug::CallbackGuard::Run("ondrel-editor[clipboard]", body);
}
} // namespace

std::string HelperClipboard::ValidUtf8(const char* text, size_t size)
{
  gchar* valid = g_utf8_make_valid(text, static_cast<gssize>(size));
  std::string out = valid ? valid : "";
  g_free(valid);
  return out;
}

void HelperClipboard::SetText(const std::string& text)
{
  const std::string valid = ValidUtf8(text.data(), text.size());
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, valid.data(), static_cast<gint>(valid.size()));
  // A null target list with a count of 0 lets all targets be stored.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
}

void HelperClipboard::RequestText(uint64_t id, Reply reply)
{
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_request_text(clipboard, OnText, new PendingRead{id, std::move(reply)});
}

} // namespace odl::helper
