#pragma once
// WindowStateFile: the editor size kept in "window-state.json" in the settings
// folder, {"editorHeight": h, "editorWidth": w} (integers), shared by every
// instance that keeps its size. A size change is written only after it has
// stood for 400 ms (a drag writes once); a failed write is retried every
// 1000 ms while the editor is open and forced once more when it closes, and
// logged once until the outcome changes (a success, or another failure).
// Writes go through WriteJsonToFile (temporary file, then rename). UI thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace odl
{

class WindowStateFile
{
public:
  static constexpr int64_t kSaveDelayMs = 400;
  static constexpr int64_t kRetryDelayMs = 1000;

  struct Size
  {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
  };

  // "window-state.json" in the settings folder.
  static std::filesystem::path DefaultPath();
  void SetPath(std::filesystem::path path) { mPath = std::move(path); }
  const std::filesystem::path& Path() const { return mPath; }

  // Reads the file (logged). A missing file makes `fallback` the saved size;
  // an unreadable or invalid one leaves the saved size at 0 x 0. A valid one
  // is clamped to minWidth..maxSize x minHeight..maxSize, becomes the saved
  // size and is returned.
  std::optional<Size> Load(Size fallback, int minWidth, int minHeight, int maxSize);

  // A size seen now: pending (due in 400 ms) unless it equals the pending
  // size, or the saved size (or the one shown instead) while nothing is
  // pending. Sizes of 0 or less are ignored.
  void Record(int width, int height, int64_t nowMs);
  // Writes the pending size when it is due (or at once with force).
  void Save(bool force, int64_t nowMs);
  // The window shows this size in place of the saved one, which its screen
  // cannot show: it counts as saved (seeing it records nothing), while the
  // file keeps the saved size for a screen or a host that can show it, until
  // another size is saved.
  void ShowingInstead(Size size) { mShowing = size; }

  bool HasPending() const { return mPending.has_value(); }
  Size Pending() const { return mPending.value_or(Size{}); }
  Size Saved() const { return mSaved; }

private:
  std::filesystem::path mPath = DefaultPath();
  std::optional<Size> mPending;
  std::optional<Size> mShowing;
  Size mSaved;
  int64_t mSaveDeadlineMs = 0;
  std::string mLoggedFailure; // the failure logged last, until a save succeeds
};

} // namespace odl
