#pragma once
// PageFile: the copy of the embedded editor page on disk, which the web view
// loads by its path. The copy is rewritten only when it differs from the
// embedded bytes (missing, unreadable, another size or another content), so
// a newer build replaces an older copy and a damaged copy is repaired.

#include <filesystem>
#include <string>
#include <string_view>

namespace odl
{

class PageFile
{
public:
  enum class Outcome
  {
    AlreadyCurrent,
    Written,
    WriteFailed
  };

  // The file at path holds exactly these bytes.
  static bool IsCurrent(const std::filesystem::path& path, std::string_view bytes);
  // Makes the file hold the bytes (creating its folders); on failure the
  // error text says why and any previous file is left as it was.
  static Outcome Extract(const std::filesystem::path& path, std::string_view bytes, std::string& error);
};

} // namespace odl
