#pragma once
// The file and folder dialogs: opening and saving a file (RunFileDialog) and
// choosing a folder (PickFolder). UI thread only; both block until the user
// closes the dialog and hand back a full path, or false on cancel or failure
// (the output is then left as it was).
//
// The plug-in object owns one FileDialogs. What shows the dialog depends on
// the build: the plug-in builds ask the editor helper program (a GTK file
// chooser modal to the editor window), the standalone program shows GTK
// directly, tests script the answers. Each of them receives a FileDialogRequest
// that already holds everything the chooser needs (filters, proposed name,
// options), so they only show it. Without a provider every dialog is
// cancelled.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace odl
{

// Kinds of file dialog; any other number offers all files only.
enum DialogKind : int32_t
{
  kDialogPatch = 0,
  kDialogTone = 1,
  kDialogDump = 2,
  kDialogMidiMap = 3
};

struct DialogFilter
{
  std::string name;    // "Ondrel Patch (*.onp)"
  std::string pattern; // "*.onp", several separated by ";"
};

struct FileDialogRequest
{
  bool pickFolder = false;
  bool save = false;
  // Open: the file must exist. Save: ask before replacing an existing file.
  // Folder: the folder must exist. The working folder never changes.
  std::vector<DialogFilter> filters;   // the first one is selected
  std::string defaultExtension;        // without the dot; may be empty
  std::filesystem::path initialFolder; // may be empty; ignored when missing
  std::string fileName;                // proposed name (UTF-8); may be empty
  std::string title;                   // may be empty (the chooser's own)
};

// The filters of a kind: its own and "All Files (*.*)", or only the latter.
std::vector<DialogFilter> DialogFilters(int32_t kind);
// "onp", "ont", "mid", "odm"; empty for other kinds.
std::string DialogDefaultExtension(int32_t kind);
// The name proposed in a file dialog: the name ("Init" when empty) with the
// kind's extension appended unless it already ends with it (compared without
// regard to ASCII case).
std::string DefaultDialogFileName(int32_t kind, const std::string& proposedName);

// The requests the two dialogs make.
FileDialogRequest MakeFileDialogRequest(int32_t kind, bool save, const std::filesystem::path& initialFolder,
                                        const std::string& proposedName);
FileDialogRequest MakeFolderRequest(const std::filesystem::path& initialFolder, const std::string& title);

class FileDialogs
{
public:
  virtual ~FileDialogs() = default;
  // Shows the request; true with the chosen path when the user confirmed.
  virtual bool Show(const FileDialogRequest& request, std::filesystem::path& chosen) = 0;

  bool RunFileDialog(int32_t kind, bool save, const std::filesystem::path& initialFolder,
                     const std::string& proposedName, std::filesystem::path& out);
  bool PickFolder(const std::filesystem::path& initialFolder, const std::string& title, std::filesystem::path& out);
};

// Every dialog is cancelled (no way to show one).
class NoFileDialogs : public FileDialogs
{
public:
  bool Show(const FileDialogRequest&, std::filesystem::path&) override { return false; }
};

// Hands every request to a function (the editor helper's or the standalone's chooser).
class FunctionFileDialogs : public FileDialogs
{
public:
  using ShowFunction = std::function<bool(const FileDialogRequest&, std::filesystem::path&)>;
  explicit FunctionFileDialogs(ShowFunction show)
      : mShow(std::move(show))
  {
  }
  bool Show(const FileDialogRequest& request, std::filesystem::path& chosen) override
  {
    return mShow && mShow(request, chosen);
  }

private:
  ShowFunction mShow;
};

} // namespace odl
