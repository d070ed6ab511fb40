/*
 * Keeps the editor size in a JSON file and writes a changed size only once it has stood for a
 * delay. Load sets the saved size. Record makes a size pending with a deadline and compares it
 * with the pending, shown-instead or saved size. Save is called again and again with the current
 * time: it writes the pending size when due or forced, drops it when it equals the saved or shown
 * size, and on failure moves the deadline on by the retry delay.
 */
#include "editor/WindowStateFile.h"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "core/FileAccess.h"
#include "core/Logger.h"
#include "core/UserFolders.h"

namespace odl
{

namespace
{
// A JSON integer that fits an int64 (a number with a fraction is not one).
bool IntegerMember(const nlohmann::json& j, const char* key, int64_t& out)
{
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer())
    return false;
  if (it->is_number_unsigned())
  {
    const uint64_t v = it->get<uint64_t>();
    // Unsigned values above INT64_MAX become INT64_MAX, which the clamp in Load then lowers to
    // maxSize.
    out = v > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(v);
  }
  else
    out = it->get<int64_t>();
  return true;
}
} // namespace

std::filesystem::path WindowStateFile::DefaultPath()
{
  return UserDataFolder() / "window-state.json";
}

std::optional<WindowStateFile::Size> WindowStateFile::Load(Size fallback, int minWidth, int minHeight, int maxSize)
{
  const std::string shown = PathToUtf8(mPath);
  std::error_code ec;
  const auto status = std::filesystem::status(mPath, ec);
  // A failed status query counts as a missing file, so the fallback becomes the saved size.
  if (ec || !std::filesystem::exists(status))
  {
    mSaved = fallback;
    ODL_LOG("WindowState: %s not found, using default editor size", shown.c_str());
    return std::nullopt;
  }
  nlohmann::json j;
  std::string error;
  if (!ReadJsonFile(mPath, j, error) || !j.is_object())
  {
    ODL_LOG("WindowState: load failed/invalid (%s)", error.c_str());
    return std::nullopt;
  }
  int64_t w = 0, h = 0;
  if (!IntegerMember(j, "editorWidth", w) || !IntegerMember(j, "editorHeight", h))
  {
    ODL_LOG("WindowState: missing/invalid size keys, using default");
    return std::nullopt;
  }
  // The clamp runs in int64 before narrowing, so a huge stored value cannot wrap: 50000 with
  // maxSize 8000 gives 8000.
  mSaved = {static_cast<int>(std::clamp<int64_t>(w, minWidth, maxSize)),
            static_cast<int>(std::clamp<int64_t>(h, minHeight, maxSize))};
  return mSaved;
}

void WindowStateFile::Record(int width, int height, int64_t nowMs)
{
  if (width <= 0 || height <= 0)
    return;
  const Size size{width, height};
  // Example: saved 800x600, a drag makes 900x600 pending, then goes back to 800x600. The pending
  // size is the reference, so 800x600 becomes pending, and Save later drops it without writing.
  const Size reference = mPending.value_or(mShowing.value_or(mSaved));
  if (size == reference)
    return;
  mPending = size;
  mSaveDeadlineMs = nowMs + kSaveDelayMs;
}

void WindowStateFile::Save(bool force, int64_t nowMs)
{
  if (!mPending || (!force && nowMs < mSaveDeadlineMs))
    return;
  const Size size = *mPending;
  if (size == mSaved || size == mShowing)
  {
    mPending.reset();
    return;
  }
  std::string error;
  if (WriteJsonToFile(mPath, {{"editorWidth", size.width}, {"editorHeight", size.height}}, error))
  {
    mPending.reset();
    mShowing.reset();
    mSaved = size;
    mLoggedFailure.clear();
    ODL_LOG("WindowState: saved editor size %dx%d to %s", size.width, size.height, PathToUtf8(mPath).c_str());
    return;
  }
  // Retried every second while the size waits: a failure that stays the
  // same (the file linked to the null device, a full disk) is logged once.
  if (error != mLoggedFailure)
  {
    ODL_LOG("WindowState: save failed (%s); retried, logged again when the outcome changes", error.c_str());
    mLoggedFailure = error;
  }
  mSaveDeadlineMs = nowMs + kRetryDelayMs;
}

} // namespace odl
