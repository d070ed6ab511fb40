#include "editor/PageFile.h"

#include <cstring>
#include <system_error>
#include <vector>

#include "core/FileAccess.h"

namespace odl
{

bool PageFile::IsCurrent(const std::filesystem::path& path, std::string_view bytes)
{
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size != bytes.size())
    return false;
  std::vector<uint8_t> existing;
  std::string error;
  // The page is larger than a settings file: the limit is its own size.
  if (!ReadFileBytes(path, existing, error, bytes.size()) || existing.size() != bytes.size())
    return false;
  return bytes.empty() || std::memcmp(existing.data(), bytes.data(), bytes.size()) == 0;
}

PageFile::Outcome PageFile::Extract(const std::filesystem::path& path, std::string_view bytes, std::string& error)
{
  if (IsCurrent(path, bytes))
    return Outcome::AlreadyCurrent;
  // Larger than a settings file, and read whole by the web view, which has no limit.
  return WriteBytesToFile(path, bytes.data(), bytes.size(), error, kNoReadBackLimit) ? Outcome::Written
                                                                                     : Outcome::WriteFailed;
}

} // namespace odl
