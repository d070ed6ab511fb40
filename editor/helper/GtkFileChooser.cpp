/*
 * Builds and runs GTK 3 file dialogs from a FileDialogRequest. CreateFileChooser picks the action
 * (a folder pick wins over save, save over open), the title, buttons, filters and starting folder
 * or name. ChosenPath reads the accepted path and, for a save, appends the default extension and
 * asks its own replace question. RunFileChooser chains the two around a blocking gtk_dialog_run
 * and destroys the dialog on every path.
 */
#include "editor/helper/GtkFileChooser.h"

#include <cctype>

namespace odl::helper
{

namespace
{
// "*.onp" matches "A.ONP" too: every letter becomes "[oO]".
std::string CaseFreePattern(const std::string& pattern)
{
  // A glob of "*.*" requires a dot, so it is widened to "*" to match names without an extension as
  // well.
  if (pattern == "*.*")
    return "*";
  std::string out;
  for (const char c : pattern)
  {
    const unsigned char u = static_cast<unsigned char>(c);
    // Only ASCII letters are bracketed; other bytes, such as parts of multibyte UTF-8 sequences,
    // pass through: "*.onp" becomes "*.[oO][nN][pP]".
    if (std::isalpha(u) && u < 0x80)
    {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    }
    else
      out += c;
  }
  return out;
}

void AddFilters(GtkFileChooser* chooser, const FileDialogRequest& request)
{
  bool first = true;
  for (const auto& f : request.filters)
  {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    size_t start = 0;
    // Splits the pattern at ';' and skips empty pieces: "*.onp;;*.txt;" adds two patterns, and the
    // trailing ';' leaves start equal to the size, which gives one empty piece before find returns
    // npos.
    while (start <= f.pattern.size())
    {
      const size_t end = f.pattern.find(';', start);
      const std::string one = f.pattern.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!one.empty())
        gtk_file_filter_add_pattern(filter, CaseFreePattern(one).c_str());
      if (end == std::string::npos)
        break;
      start = end + 1;
    }
    gtk_file_chooser_add_filter(chooser, filter); // takes the floating reference
    // Only the request's first filter is selected when the dialog opens.
    if (first)
      gtk_file_chooser_set_filter(chooser, filter);
    first = false;
  }
}

bool AskReplace(GtkWidget* chooser, const std::string& path)
{
  const std::string name = std::filesystem::path(path).filename().string();
  GtkWidget* ask = gtk_message_dialog_new(
      GTK_WINDOW(chooser), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
      "A file named \xE2\x80\x9C%s\xE2\x80\x9D already exists. Do you want to replace it?", name.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(ask), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace", GTK_RESPONSE_ACCEPT, nullptr);
  const gint answer = gtk_dialog_run(GTK_DIALOG(ask));
  gtk_widget_destroy(ask);
  return answer == GTK_RESPONSE_ACCEPT;
}
} // namespace

GtkWidget* CreateFileChooser(GtkWindow* parent, const FileDialogRequest& request)
{
  const GtkFileChooserAction action = request.pickFolder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                      : request.save     ? GTK_FILE_CHOOSER_ACTION_SAVE
                                                         : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* title = !request.title.empty() ? request.title.c_str()
                      : request.pickFolder   ? "Select Folder"
                      : request.save         ? "Save File"
                                             : "Open File";
  const char* accept = request.pickFolder ? "_Select" : request.save ? "_Save" : "_Open";
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title, parent, action, "_Cancel", GTK_RESPONSE_CANCEL, accept,
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  if (parent)
  {
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  }
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, request.save ? TRUE : FALSE);
  if (!request.pickFolder)
    AddFilters(chooser, request);

  std::error_code ec;
  // A missing or non-directory initial folder is ignored, and the error code keeps the check from
  // throwing.
  const bool haveFolder = !request.initialFolder.empty() && std::filesystem::is_directory(request.initialFolder, ec);
  if (haveFolder)
    gtk_file_chooser_set_current_folder(chooser, request.initialFolder.c_str());
  if (!request.fileName.empty() && !request.pickFolder)
  {
    // A save just fills in the name field; when opening, the proposed name is preselected only if
    // that file exists in the initial folder.
    if (request.save)
      gtk_file_chooser_set_current_name(chooser, request.fileName.c_str());
    else if (haveFolder && std::filesystem::exists(request.initialFolder / request.fileName, ec))
      gtk_file_chooser_set_filename(chooser, (request.initialFolder / request.fileName).c_str());
  }
  return dialog;
}

bool ChosenPath(GtkWidget* chooser, const FileDialogRequest& request, std::string& path)
{
  gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
  if (!name)
    return false;
  std::string chosen = name;
  g_free(name);
  if (request.save && !request.defaultExtension.empty() && !std::filesystem::path(chosen).filename().has_extension())
  {
    // The chooser asked about the name as typed; the real name gets its own question.
    chosen += "." + request.defaultExtension;
    std::error_code ec;
    // symlink_status counts a dangling link as existing too. Declining the question makes
    // ChosenPath return false, just as a missing local path does.
    if (std::filesystem::exists(std::filesystem::symlink_status(chosen, ec)) && !AskReplace(chooser, chosen))
      return false;
  }
  path = std::move(chosen);
  return true;
}

bool RunFileChooser(GtkWindow* parent, const FileDialogRequest& request, std::filesystem::path& chosen)
{
  GtkWidget* dialog = CreateFileChooser(parent, request);
  std::string path;
  // ChosenPath runs only after accept, while the chooser still exists, since it may open the
  // nested replace question over it.
  const bool ok = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT && ChosenPath(dialog, request, path);
  gtk_widget_destroy(dialog);
  if (!ok)
    return false;
  chosen = path;
  return true;
}

} // namespace odl::helper
