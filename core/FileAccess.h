#pragma once
// Whole-file reads and writes with the program's error texts. They keep no
// state, take no lock and never throw: failure is false plus an error text (a
// fixed prefix and the path as UTF-8); the error text is left untouched on
// success.
//
// Reads accept regular files only (a folder or a pipe cannot block us) and
// no larger than a limit, told by the file's size before anything is read.
//
// Writes go to a temporary file in the same folder that is renamed over the
// target, so a failed write never destroys the previous file. A symbolic link
// is followed to the file it names (that file is updated, the link stays). A
// file the user may not change (no write permission for them, or none for
// anybody, which holds for the superuser too) is refused, never replaced; so
// is anything that is not a regular file (a device, a FIFO, a socket, a
// folder), which is not written to either. A file larger than the process's
// file size limit (RLIMIT_FSIZE) is refused before anything is written, so
// the limit's signal is never raised.
// Only where the folder refuses new files to this user is an existing
// writable file written in place (logged once per such write), in an order
// that leaves the old content whole when room runs out; a temporary file
// that cannot be made for any other reason (a full disk, a quota, no free
// inodes) fails the write.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace odl
{

// The readers' default limit: every file the program reads whole is a
// settings file of a few KB unless its caller says otherwise.
inline constexpr size_t kMaxSettingsFileBytes = size_t{1} << 20;

// "File too large: " and the path for a file above maxBytes.
bool ReadFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& out, std::string& error,
                   size_t maxBytes = kMaxSettingsFileBytes);
// One JSON value, parsed with the nesting limit of ParseJson: "JSON nested
// too deeply: " and the path beyond it.
bool ReadJsonFile(const std::filesystem::path& path, nlohmann::json& out, std::string& error,
                  size_t maxBytes = kMaxSettingsFileBytes);
// The writers refuse a file that its reader would refuse by its size, so a
// save that succeeds can be read back: more than maxBytes is not written
// ("File too large to be read back (more than N bytes): " and the path) and
// the old file stays. The default is the readers' default; a file read with
// another limit is written with that limit, one the program never reads
// whole with kNoReadBackLimit.
inline constexpr size_t kNoReadBackLimit = SIZE_MAX;

// "File is read-only: " and the path for a file the user may not change,
// "Not a regular file: " and the path for a node of another kind, "File too
// large for this process's file size limit: " and the path beyond the limit.
bool WriteBytesToFile(const std::filesystem::path& path, const void* data, size_t size, std::string& error,
                      size_t maxBytes = kMaxSettingsFileBytes);
// Writes all bytes to an open descriptor, retrying short writes and EINTR.
// Writes that would take a regular file past the process's file size limit
// are not begun (false, errno EFBIG). System calls only: no allocation, no
// lock.
bool WriteAllToDescriptor(int fd, const void* data, size_t size);
// Whether a regular file may grow to `endBytes` under the process's file
// size limit (RLIMIT_FSIZE). A write past it stops part-way and raises
// SIGXFSZ, whose default action ends the process, and a plug-in's host owns
// that signal: every writer of the program measures before it writes.
bool FitsFileSizeLimit(uintmax_t endBytes);
// The text of a JSON file: indented by two spaces, members sorted by name,
// non-ASCII as raw UTF-8 (invalid sequences replaced), one line feed at the
// end. Often many times the size of the compact text (the indentation of a
// deeply nested value).
std::string JsonFileText(const nlohmann::json& value);
// Writes JsonFileText(value), with the size limit of WriteBytesToFile.
bool WriteJsonToFile(const std::filesystem::path& path, const nlohmann::json& value, std::string& error,
                     size_t maxBytes = kMaxSettingsFileBytes);

// Makes files this program has just written, and the folders that hold
// them, survive a crash: each file's data (written back all together first,
// so the disk sees one batch rather than one commit per file), then each
// folder's entries. Nothing else on the file system is flushed. False when a
// file or folder cannot be opened or flushed; the error names the first.
bool SyncFilesAndFolders(const std::vector<std::filesystem::path>& files,
                         const std::vector<std::filesystem::path>& folders, std::string& error);

// A path as text for messages, JSON and logs: its bytes, with invalid UTF-8
// sequences replaced by U+FFFD.
std::string PathToUtf8(const std::filesystem::path& path);
// Replaces invalid UTF-8 sequences by U+FFFD.
std::string SanitizeUtf8(const std::string& text);
// Whether the text is valid UTF-8 (SanitizeUtf8 would leave it as it is).
bool IsUtf8(const std::string& text);

} // namespace odl
