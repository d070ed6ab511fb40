#pragma once
// HelperFileDialog: the file dialog that the editor helper shows for the
// plug-in ("dialog" command, EditorHelperDialogs). The chooser is modal to the
// helper's window and marked transient for the host's top-level window; the
// helper's main loop keeps running meanwhile (so "quit" and a vanished host
// window still end the helper). When the user closes the chooser the answer
// line goes back to the plug-in. One dialog at a time: a request that comes
// while one is open is answered "cancelled" at once.

#include <cstdint>
#include <functional>
#include <string>

#include <gtk/gtk.h>

#include "core/FileDialogs.h"

namespace odl::helper
{

class HelperFileDialog
{
public:
  using SendLine = std::function<void(const std::string& line)>;

  explicit HelperFileDialog(SendLine send)
      : mSend(std::move(send))
  {
  }
  ~HelperFileDialog();
  HelperFileDialog(const HelperFileDialog&) = delete;
  HelperFileDialog& operator=(const HelperFileDialog&) = delete;

  // hostWindow: the host's X11 window the helper lives in (0: none).
  void Open(GtkWindow* parent, unsigned long hostWindow, uint64_t id, const std::string& requestJson);
  // Test hook: "select <path>" fills in the path, "accept" and "cancel" act
  // as the chooser's buttons.
  void TestCommand(const std::string& payload);
  bool IsOpen() const { return mChooser != nullptr; }

private:
  void Answer(const std::string* path);
  void MarkTransientForHost(unsigned long hostWindow);
  static void OnResponse(GtkDialog* dialog, gint response, gpointer self);

  SendLine mSend;
  GtkWidget* mChooser = nullptr;
  uint64_t mId = 0;
  FileDialogRequest mRequest;
};

} // namespace odl::helper
