#include "documents/FactoryPresets.h"

#include "documents/FactoryPresetInstaller.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <string>
#include <system_error>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/FileAccess.h"
#include "core/Logger.h"
#include "core/UserFolders.h"

namespace fs = std::filesystem;

namespace odl
{

namespace
{
// Anything at the path, a dangling link included.
bool Exists(const fs::path& p)
{
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(p, ec);
  return !ec && st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
}

// Writes the text into a new file at the target, which must not exist and is
// never reached through a link. The text is written into a temporary file
// beside it first and linked into place, so the target never holds half a
// preset; where the file system has no hard links it is created exclusively
// and written in place.
bool WriteNewPreset(const fs::path& target, const char* text)
{
  const size_t size = std::strlen(text);
  std::string tmp = (target.parent_path() / ".odl-preset-XXXXXX").string();
  const int tfd = ::mkstemp(tmp.data());
  if (tfd >= 0)
  {
    const bool ok = WriteAllToDescriptor(tfd, text, size);
    const bool closed = ::close(tfd) == 0;
    if (ok && closed)
    {
      ::chmod(tmp.c_str(), 0644);
      const int linked = ::link(tmp.c_str(), target.c_str());
      const int err = errno;
      ::unlink(tmp.c_str());
      if (linked == 0)
        return true;
      if (err == EEXIST)
        return false;
    }
    else
    {
      ::unlink(tmp.c_str());
      return false;
    }
  }
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0)
    return false;
  // A preset cut short is no preset: removed, and tried again by the next process.
  const bool written = WriteAllToDescriptor(fd, text, size);
  if (::close(fd) == 0 && written)
    return true;
  ::unlink(target.c_str());
  return false;
}
} // namespace

FactoryPresetDelivery DeliverFactoryPresets(const fs::path& root, const fs::path& stateFile,
                                            const FactoryPresetRow* rows, size_t count)
{
  FactoryPresetDelivery delivery;
  delivery.stateFile = stateFile;
  nlohmann::json oldState = nlohmann::json::object();
  {
    nlohmann::json read;
    std::string error;
    std::error_code ec;
    // The state of 368 presets is about 25 KB: the readers' settings-file
    // limit refuses anything huge before it is read. A file that is there
    // but unusable counts as no state (every missing preset is written).
    if (fs::exists(stateFile, ec))
    {
      if (ReadJsonFile(stateFile, read, error) && read.is_object())
        oldState = std::move(read);
      else
        ODL_LOG("FactoryPresets: state ignored (%s)", error.empty() ? "not a JSON object" : error.c_str());
    }
  }
  std::set<fs::path> folders;
  for (size_t i = 0; i < count; ++i)
  {
    const std::string key = rows[i].path;
    const fs::path target = root / fs::path(key);
    if (Exists(target))
    {
      delivery.state[key] = "validated";
      ++delivery.counts.kept;
      continue;
    }
    const auto old = oldState.find(key);
    if (old != oldState.end() && old->is_string() &&
        (old->get_ref<const std::string&>() == "validated" || old->get_ref<const std::string&>() == "removed"))
    {
      delivery.state[key] = "removed";
      ++delivery.counts.removed;
      continue;
    }
    // Every folder made here is a new entry in its parent.
    std::vector<fs::path> made;
    for (fs::path f = target.parent_path(); !f.empty() && !Exists(f) && f != f.parent_path(); f = f.parent_path())
      made.push_back(f);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    for (const fs::path& f : made)
      if (Exists(f))
        folders.insert(f.parent_path());
    if (!WriteNewPreset(target, rows[i].document))
      continue; // tried again by the next process
    delivery.state[key] = "validated";
    ++delivery.counts.copied;
    delivery.written.push_back(target);
    folders.insert(target.parent_path());
  }
  delivery.folders.assign(folders.begin(), folders.end());
  return delivery;
}

void RecordFactoryPresets(const FactoryPresetDelivery& delivery)
{
  const FactoryPresetCounts& counts = delivery.counts;
  std::string error;
  if (!SyncFilesAndFolders(delivery.written, delivery.folders, error))
    ODL_LOG("FactoryPresets: state not saved: the new presets could not be flushed to the disk (%s)", error.c_str());
  else if (!WriteJsonToFile(delivery.stateFile, delivery.state, error))
    ODL_LOG("FactoryPresets: state save failed (%s)", error.c_str());
  ODL_LOG("FactoryPresets: synced (copied=%d kept=%d removed=%d) -> %s", counts.copied, counts.kept, counts.removed,
          PathToUtf8(delivery.stateFile).c_str());
}

FactoryPresetCounts FactoryPresets(const fs::path& root, const fs::path& stateFile, const FactoryPresetRow* rows,
                                   size_t count)
{
  const FactoryPresetDelivery delivery = DeliverFactoryPresets(root, stateFile, rows, count);
  RecordFactoryPresets(delivery);
  return delivery.counts;
}

FactoryPresetCounts FactoryPresets(const fs::path& root)
{
  return FactoryPresets(root, UserDataFolder() / kFactoryPresetStateFile, kFactoryPresetTable, kFactoryPresetCount);
}

void InstallFactoryPresetsOnce(const fs::path& root)
{
  static std::once_flag once;
  std::call_once(once,
                 [&]
                 {
                   // Lives to the end of the process (or of the module), whose
                   // exit waits for the record.
                   static FactoryPresetInstaller installer;
                   installer.Start(root, UserDataFolder() / kFactoryPresetStateFile, kFactoryPresetTable,
                                   kFactoryPresetCount);
                 });
}

} // namespace odl
