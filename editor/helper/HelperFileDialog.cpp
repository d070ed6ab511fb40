/*
 * Shows one GTK file chooser per request from the plug-in and sends its answer line back through
 * mSend. Open decodes the request and builds the chooser, connecting "response" to OnResponse
 * before it is shown. OnResponse reads the chosen path through CallbackGuard and hands it to
 * Answer. Answer clears the open state, destroys the chooser and sends the line tagged with the
 * request's id. TestCommand drives whichever chooser is open.
 */
#include "editor/helper/HelperFileDialog.h"

#include <cstdio>
#include <filesystem>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "core/FileDialogRequestJson.h"
#include "editor/helper/GtkFileChooser.h"
#include "platform/EditorHelperDialogs.h"
#include "platform/CallbackGuard.h"

namespace odl::helper
{

HelperFileDialog::~HelperFileDialog()
{
  if (mChooser)
    gtk_widget_destroy(mChooser);
}

void HelperFileDialog::Open(GtkWindow* parent, unsigned long hostWindow, uint64_t id, const std::string& requestJson)
{
  FileDialogRequest request;
  // A second request while a chooser is open, an id of 0 or an undecodable request is refused.
  // Only a nonzero id is answered, with a null path.
  if (mChooser || id == 0 || !DecodeFileDialogRequest(requestJson, request))
  {
    if (id != 0)
      mSend(iplug::EditorHelperDialogs::AnswerLine(id, nullptr));
    return;
  }
  mId = id;
  mRequest = std::move(request);
  mChooser = CreateFileChooser(parent, mRequest);
  g_signal_connect(mChooser, "response", G_CALLBACK(OnResponse), this);
  // Realizing gives the chooser its GdkWindow, and MarkTransientForHost needs that window's XID
  // for the hint.
  gtk_widget_realize(mChooser);
  MarkTransientForHost(hostWindow);
  gtk_widget_show(mChooser);
  gtk_window_present(GTK_WINDOW(mChooser));
}

void HelperFileDialog::MarkTransientForHost(unsigned long hostWindow)
{
  // The helper's window sits inside the host's: a window manager knows only
  // the host's top-level window, so the chooser is marked transient for that.
  GdkDisplay* display = gdk_display_get_default();
  if (hostWindow == 0 || !display || !GDK_IS_X11_DISPLAY(display))
    return;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  gdk_x11_display_error_trap_push(display);
  Window w = static_cast<Window>(hostWindow);
  // Climbs at most 64 levels to the ancestor whose parent is the root. A failed XQueryTree sets w
  // to 0, so no hint is set.
  for (int depth = 0; depth < 64; ++depth)
  {
    Window root = 0, up = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(x, w, &root, &up, &children, &n))
    {
      w = 0;
      break;
    }
    if (children)
      XFree(children);
    if (up == root || up == 0)
      break;
    w = up;
  }
  if (w != 0)
    XSetTransientForHint(x, GDK_WINDOW_XID(gtk_widget_get_window(mChooser)), w);
  // The sync makes errors from a host window that has gone arrive while the trap is still pushed,
  // so they are dropped.
  XSync(x, False);
  gdk_x11_display_error_trap_pop_ignored(display);
}

void HelperFileDialog::Answer(const std::string* path)
{
  const uint64_t id = mId;
  GtkWidget* chooser = mChooser;
  // The state is cleared before destroying and sending. A response during the destroy then fails
  // the check in OnResponse, and a new Open from mSend finds no chooser.
  mChooser = nullptr;
  mId = 0;
  if (chooser)
    gtk_widget_destroy(chooser);
  mSend(iplug::EditorHelperDialogs::AnswerLine(id, path));
}

void HelperFileDialog::OnResponse(GtkDialog* dialog, gint response, gpointer data)
{
  const auto body = [&]
  {
    auto* self = static_cast<HelperFileDialog*>(data);
    // Ignores responses from a chooser that is no longer the current one.
    if (GTK_WIDGET(dialog) != self->mChooser)
      return;
    std::string path;
    if (response == GTK_RESPONSE_ACCEPT && ChosenPath(self->mChooser, self->mRequest, path))
      self->Answer(&path);
    else
      self->Answer(nullptr);
  };
  iplug::CallbackGuard::Run("HelperFileDialog::OnResponse", body);
}

void HelperFileDialog::TestCommand(const std::string& payload)
{
  if (!mChooser)
    return;
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(mChooser);
  if (payload.rfind("select ", 0) == 0)
  {
    // substr(7) drops the "select " prefix: "select /tmp/a.wav" gives "/tmp/a.wav".
    const std::filesystem::path path = payload.substr(7);
    // A save chooser takes its folder and name separately, since the file need not exist yet.
    if (mRequest.save)
    {
      gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
      gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
    }
    else
      gtk_file_chooser_set_filename(chooser, path.c_str());
  }
  else if (payload == "accept")
    // As the accept button: the chooser may still hold the answer back
    // (a folder that is loading, the question about replacing a file).
    gtk_dialog_response(GTK_DIALOG(mChooser), GTK_RESPONSE_ACCEPT);
  else if (payload == "cancel")
    gtk_dialog_response(GTK_DIALOG(mChooser), GTK_RESPONSE_CANCEL);
}

} // namespace odl::helper
