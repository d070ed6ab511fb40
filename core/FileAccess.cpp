#include "core/FileAccess.h"

#include "core/JsonAccess.h"
#include "core/Logger.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace odl
{

namespace
{

// Creates a new file ".odl-<random>" in the folder; -1 when none could be made.
int CreateTemporaryBeside(const fs::path& folder, std::string& pathOut)
{
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt)
  {
    char name[32];
    std::snprintf(name, sizeof(name), ".odl-%016llx", static_cast<unsigned long long>(rng()));
    pathOut = (folder / name).string();
    const int fd = ::open(pathOut.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
}

constexpr const char* kBeyondSizeLimit = "File too large for this process's file size limit: ";

// Opens a regular file for reading without blocking on a pipe or device.
int OpenRegularForReading(const fs::path& path)
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
  {
    ::close(fd);
    return -1;
  }
  return fd;
}
} // namespace

std::string SanitizeUtf8(const std::string& text)
{
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n)
  {
    const unsigned char c = s[i];
    size_t len = 0;
    uint32_t cp = 0;
    if (c < 0x80)
      len = 1, cp = c;
    else if ((c & 0xE0) == 0xC0)
      len = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0)
      len = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0)
      len = 4, cp = c & 0x07;
    bool ok = len > 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k)
    {
      if ((s[i + k] & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values above U+10FFFF are invalid too.
    if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
               (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
      ok = false;
    if (ok)
    {
      out.append(text, i, len);
      i += len;
    }
    else
    {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

bool IsUtf8(const std::string& text)
{
  return SanitizeUtf8(text) == text;
}

std::string PathToUtf8(const fs::path& path)
{
  return SanitizeUtf8(path.string());
}

bool ReadFileBytes(const fs::path& path, std::vector<uint8_t>& out, std::string& error, size_t maxBytes)
{
  const int fd = OpenRegularForReading(path);
  if (fd < 0)
  {
    error = "Failed to open file: " + PathToUtf8(path);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size < 0)
  {
    ::close(fd);
    error = "Failed to get file size: " + PathToUtf8(path);
    return false;
  }
  // Told by the size alone, before anything is allocated: a sparse file of a
  // terabyte costs nothing.
  if (static_cast<uintmax_t>(st.st_size) > maxBytes)
  {
    ::close(fd);
    error = "File too large: " + PathToUtf8(path);
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  size_t got = 0;
  bool failed = false;
  while (got < bytes.size())
  {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
    {
      failed = true; // shorter than its size said, or a read error
      break;
    }
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (failed)
  {
    error = "Failed to read file: " + PathToUtf8(path);
    return false;
  }
  out = std::move(bytes);
  return true;
}

bool ReadJsonFile(const fs::path& path, nlohmann::json& out, std::string& error, size_t maxBytes)
{
  std::vector<uint8_t> bytes;
  std::string readError;
  if (!ReadFileBytes(path, bytes, readError, maxBytes))
  {
    // The open failure and the size limit have their own texts here; any
    // other read failure leaves nothing to parse.
    const bool ownText =
        readError.rfind("Failed to open file: ", 0) == 0 || readError.rfind("File too large: ", 0) == 0;
    error = ownText ? readError : "Failed to parse JSON: " + PathToUtf8(path);
    out = nlohmann::json(nlohmann::json::value_t::discarded);
    return false;
  }
  JsonParseOutcome outcome = JsonParseOutcome::Parsed;
  nlohmann::json parsed =
      ParseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &outcome);
  if (outcome != JsonParseOutcome::Parsed)
  {
    error = (outcome == JsonParseOutcome::TooDeep ? "JSON nested too deeply: " : "Failed to parse JSON: ") +
            PathToUtf8(path);
    out = std::move(parsed);
    return false;
  }
  out = std::move(parsed);
  return true;
}

namespace
{
// Where a write really lands: the file a symbolic link points to (through
// any chain of links, up to the kernel's own limit of 40), else the path.
fs::path ResolveWriteTarget(const fs::path& path)
{
  fs::path target = path;
  for (int hop = 0; hop < 40; ++hop)
  {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(target, ec)))
      break;
    const fs::path next = fs::read_symlink(target, ec);
    if (ec)
      break;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target;
}

// Writes all bytes at an offset, retrying short writes and EINTR.
bool WriteAllAt(int fd, const uint8_t* data, size_t size, off_t offset)
{
  while (size > 0)
  {
    const ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

// Whether this process may change the file. The kernel's check is the
// authority, but it lets the superuser write anything: a file whose mode
// grants nobody writing (0444) is one its owner has protected, and is
// refused for every user.
bool MayChange(const fs::path& path, const struct stat& st)
{
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return false;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Writes into the existing file itself, for a folder that refuses new files
// (a writable file in a read-only folder); the caller has checked the file
// size limit. Every step that can run out of room comes before the old
// content is touched: the part beyond the old end is written first (a full
// disk or a quota stops it, and cutting the file back to its old length
// undoes it), holes of a sparse old file are allocated, and only then is the
// old part overwritten and the rest cut off. What can still fail after that
// point (an I/O error, a copy-on-write file system that needs new blocks for
// every overwrite) is reported like any failed write.
bool WriteInPlace(const fs::path& path, const void* data, size_t size, std::string& error)
{
  const auto fail = [&](const char* prefix)
  {
    error = prefix + PathToUtf8(path);
    return false;
  };
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return fail("Failed to open file for writing: ");
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
  {
    ::close(fd);
    return fail("Failed to open file for writing: ");
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  const off_t oldSize = st.st_size;
  const off_t newSize = static_cast<off_t>(size);
  const off_t head = std::min(oldSize, newSize);
  const auto undo = [&]
  {
    if (::ftruncate(fd, oldSize) != 0)
      Logger::Instance().Log("WriteBytesToFile: could not restore the length of %s", PathToUtf8(path).c_str());
    ::close(fd);
    return fail("Failed to write file: ");
  };
  if (newSize > oldSize &&
      (!WriteAllAt(fd, bytes + oldSize, static_cast<size_t>(newSize - oldSize), oldSize) || ::fdatasync(fd) != 0))
    return undo();
  if (head > 0 && ::fallocate(fd, 0, 0, head) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
    return undo();
  const bool written = WriteAllAt(fd, bytes, static_cast<size_t>(head), 0) &&
                       (newSize >= oldSize || ::ftruncate(fd, newSize) == 0) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed)
    return fail("Failed to write file: ");
  return true;
}
} // namespace

bool WriteBytesToFile(const fs::path& requested, const void* data, size_t size, std::string& error, size_t maxBytes)
{
  // Before anything is touched: a file its reader would refuse is no save.
  if (size > maxBytes)
  {
    error =
        "File too large to be read back (more than " + std::to_string(maxBytes) + " bytes): " + PathToUtf8(requested);
    return false;
  }
  // A settings file may be a symbolic link (dotfile managers do that): the
  // file it points to is the one to update, and the link stays.
  const fs::path path = ResolveWriteTarget(requested);
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec)
  {
    error = "Failed to create destination folder: " + PathToUtf8(parent);
    return false;
  }
  struct stat existing;
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  // A device, a FIFO, a socket or a folder is never replaced by a file (a
  // link to the null device is how a user discards a settings file, and as
  // the superuser a rename would replace the machine's device), nor written
  // as a stream: opening a FIFO blocks until it has a reader, a terminal or
  // a slow reader blocks the writes, a disk device would be overwritten, and
  // a stream cannot keep the old content when a write fails part-way. A
  // folder keeps the text an open for writing gives it.
  if (exists && !S_ISREG(existing.st_mode))
  {
    error =
        (S_ISDIR(existing.st_mode) ? "Failed to open file for writing: " : "Not a regular file: ") + PathToUtf8(path);
    return false;
  }
  // A rename would replace a protected file as easily as any other.
  if (exists && !MayChange(path, existing))
  {
    error = "File is read-only: " + PathToUtf8(path);
    return false;
  }
  // Checked before anything is written: the old file stays whole and no
  // temporary file is left.
  if (!FitsFileSizeLimit(size))
  {
    error = kBeyondSizeLimit + PathToUtf8(path);
    return false;
  }
  // A temporary file beside the target, renamed over it once complete. Its
  // name is short and independent of the target's, so any valid file name
  // can be written; it is created like a plain open would create the file
  // (0666 less the umask) and takes over an existing file's mode and owner.
  std::string tmpl;
  const int fd = CreateTemporaryBeside(parent, tmpl);
  if (fd < 0)
  {
    // Only a folder that refuses new files to this user leaves writing in
    // place; a full disk, a quota, an exhausted inode table or any other
    // failure leaves the old file as it is.
    const int why = errno;
    if ((why == EACCES || why == EPERM) && exists)
    {
      Logger::Instance().Log("WriteBytesToFile: no temporary file can be made in %s (%s); writing in place: %s",
                             PathToUtf8(parent).c_str(), std::strerror(why), PathToUtf8(path).c_str());
      return WriteInPlace(path, data, size, error);
    }
    error = "Failed to open file for writing: " + PathToUtf8(path);
    return false;
  }
  if (exists)
  {
    // Saved by the superuser, a user's file stays the user's; for anyone
    // else this changes nothing and fails harmlessly. The owner goes first,
    // as a change of owner clears the set-id bits of the mode.
    if ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) &&
        ::fchown(fd, existing.st_uid, existing.st_gid) != 0)
    {
      // The file becomes this user's, as any new file of theirs would.
    }
    ::fchmod(fd, existing.st_mode & 07777);
  }
  const bool written = (size == 0 || WriteAllToDescriptor(fd, data, size)) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed)
  {
    ::unlink(tmpl.c_str());
    error = "Failed to write file: " + PathToUtf8(path);
    return false;
  }
  if (::rename(tmpl.c_str(), path.c_str()) != 0)
  {
    ::unlink(tmpl.c_str());
    error = "Failed to open file for writing: " + PathToUtf8(path);
    return false;
  }
  return true;
}

std::string JsonFileText(const nlohmann::json& value)
{
  std::string text = value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  text += '\n';
  return text;
}

bool WriteJsonToFile(const fs::path& path, const nlohmann::json& value, std::string& error, size_t maxBytes)
{
  const std::string text = JsonFileText(value);
  return WriteBytesToFile(path, text.data(), text.size(), error, maxBytes);
}

bool FitsFileSizeLimit(uintmax_t endBytes)
{
  struct rlimit limit;
  return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
         endBytes <= static_cast<uintmax_t>(limit.rlim_cur);
}

bool WriteAllToDescriptor(int fd, const void* data, size_t size)
{
  // A regular file ends where the writes end: at the current offset plus
  // the size, or at its end plus the size when it is opened for appending.
  struct stat st;
  if (size > 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
  {
    const int flags = ::fcntl(fd, F_GETFL);
    const off_t start = flags >= 0 && (flags & O_APPEND) != 0 ? st.st_size : ::lseek(fd, 0, SEEK_CUR);
    if (start >= 0 && !FitsFileSizeLimit(static_cast<uintmax_t>(start) + size))
    {
      errno = EFBIG;
      return false;
    }
  }
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0)
  {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0)
    {
      if (errno == EINTR)
        continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool SyncFilesAndFolders(const std::vector<fs::path>& files, const std::vector<fs::path>& folders, std::string& error)
{
  const auto fail = [&](const char* prefix, const fs::path& path)
  {
    error = prefix + PathToUtf8(path);
    return false;
  };
  // Three passes over the files, each opening them anew (never more than one
  // descriptor at a time): start the write-back of all, wait for all, then
  // flush each. By the last pass the data is on the disk, so the flushes
  // only commit what the file system records about it, mostly in one go.
  for (const int range :
       {SYNC_FILE_RANGE_WRITE, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER, 0})
  {
    for (const fs::path& file : files)
    {
      const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0)
        return fail("Failed to open file: ", file);
      bool flushed = true;
      if (range != 0)
        ::sync_file_range(fd, 0, 0, static_cast<unsigned>(range)); // a hint: the flush below is what counts
      else
        flushed = ::fdatasync(fd) == 0;
      ::close(fd);
      if (!flushed)
        return fail("Failed to write file: ", file);
    }
  }
  for (const fs::path& folder : folders)
  {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      return fail("Failed to open file: ", folder);
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    if (!flushed)
      return fail("Failed to write file: ", folder);
  }
  return true;
}

} // namespace odl
