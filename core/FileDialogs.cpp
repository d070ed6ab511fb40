/*
 * Builds the requests of the file and folder dialogs and runs them through the provider's Show. A
 * fixed table gives kinds 0 to 3 a filter name, pattern and extension. Any other kind has no row:
 * it gets only "All Files", an empty extension and its proposed name unchanged. RunFileDialog and
 * PickFolder write `out` only when Show confirms with a non-empty path.
 */
#include "core/FileDialogs.h"

namespace fs = std::filesystem;

namespace odl
{

namespace
{
struct KindRow
{
  const char* filterName;
  const char* pattern;
  const char* extension; // without the dot
};

const KindRow* RowOf(int32_t kind)
{
  static const KindRow kRows[] = {
      {"Ondrel Patch (*.onp)", "*.onp", "onp"},
      {"Ondrel Tone (*.ont)", "*.ont", "ont"},
      {"MKS-80 Dump (*.mid;*.syx)", "*.mid;*.midi;*.syx", "mid"},
      {"Ondrel MIDI Map (*.odm)", "*.odm", "odm"},
  };
  // Rows are indexed by kind, so kind -1 or 4 yields null rather than reading past the table.
  return (kind >= 0 && kind < 4) ? &kRows[kind] : nullptr;
}

char LowerAscii(char c)
{
  // ASCII letters only; bytes of UTF-8 sequences compare unchanged.
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EndsWithNoCase(const std::string& text, const std::string& tail)
{
  // A tail longer than the text cannot match, and this check keeps the index below from wrapping:
  // "a" against ".onp".
  if (tail.size() > text.size())
    return false;
  for (size_t i = 0; i < tail.size(); ++i)
    if (LowerAscii(text[text.size() - tail.size() + i]) != LowerAscii(tail[i]))
      return false;
  return true;
}
} // namespace

std::vector<DialogFilter> DialogFilters(int32_t kind)
{
  std::vector<DialogFilter> filters;
  if (const KindRow* row = RowOf(kind))
    filters.push_back({row->filterName, row->pattern});
  filters.push_back({"All Files (*.*)", "*.*"});
  return filters;
}

std::string DialogDefaultExtension(int32_t kind)
{
  const KindRow* row = RowOf(kind);
  return row ? row->extension : "";
}

std::string DefaultDialogFileName(int32_t kind, const std::string& proposedName)
{
  // Kind 0 with "Bass" gives "Bass.onp", "Bass.ONP" stays as it is, and an empty name gives
  // "Init.onp".
  std::string base = proposedName.empty() ? std::string("Init") : proposedName;
  const KindRow* row = RowOf(kind);
  if (!row)
    return base;
  const std::string ext = std::string(".") + row->extension;
  if (!EndsWithNoCase(base, ext))
    base += ext;
  return base;
}

FileDialogRequest MakeFileDialogRequest(int32_t kind, bool save, const fs::path& initialFolder,
                                        const std::string& proposedName)
{
  FileDialogRequest r;
  r.save = save;
  r.filters = DialogFilters(kind);
  r.defaultExtension = DialogDefaultExtension(kind);
  r.initialFolder = initialFolder;
  // An open dialog without a name proposes nothing, while a save always proposes one.
  if (save || !proposedName.empty())
    r.fileName = DefaultDialogFileName(kind, proposedName);
  return r;
}

FileDialogRequest MakeFolderRequest(const fs::path& initialFolder, const std::string& title)
{
  FileDialogRequest r;
  r.pickFolder = true;
  r.initialFolder = initialFolder;
  r.title = title;
  return r;
}

bool FileDialogs::RunFileDialog(int32_t kind, bool save, const fs::path& initialFolder, const std::string& proposedName,
                                fs::path& out)
{
  fs::path chosen;
  // An empty path counts as a cancel even when Show reports success, so `out` never becomes empty.
  if (!Show(MakeFileDialogRequest(kind, save, initialFolder, proposedName), chosen) || chosen.empty())
    return false;
  out = chosen;
  return true;
}

bool FileDialogs::PickFolder(const fs::path& initialFolder, const std::string& title, fs::path& out)
{
  fs::path chosen;
  if (!Show(MakeFolderRequest(initialFolder, title), chosen) || chosen.empty())
    return false;
  out = chosen;
  return true;
}

} // namespace odl
