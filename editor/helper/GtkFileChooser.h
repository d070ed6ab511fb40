#pragma once
// The GTK 3 file chooser behind RunFileDialog and PickFolder: open a file,
// save a file (asking before an existing file is replaced) or pick a folder,
// with the request's filters (the first one selected), proposed name, initial
// folder and title, modal to a parent window. Only local files are offered.
// Used by the editor helper (which shows it without blocking, see
// HelperFileDialog) and by a program that runs GTK itself, which calls
// RunFileChooser on its GTK thread.

#include <filesystem>
#include <string>

#include <gtk/gtk.h>

#include "core/FileDialogs.h"

namespace odl::helper
{

// Builds the chooser for the request, modal and transient for the parent
// (may be null); not shown yet. The caller destroys it.
GtkWidget* CreateFileChooser(GtkWindow* parent, const FileDialogRequest& request);

// After the chooser answered "accept": the chosen path. A save without an
// extension gets the request's default one (asking first when that file
// exists). False when there is no local path or the user declined.
bool ChosenPath(GtkWidget* chooser, const FileDialogRequest& request, std::string& path);

// Shows the chooser and waits (a nested main loop) until the user closes it.
// True with the chosen path when confirmed; otherwise false, chosen unchanged.
bool RunFileChooser(GtkWindow* parent, const FileDialogRequest& request, std::filesystem::path& chosen);

} // namespace odl::helper
