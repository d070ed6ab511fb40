#pragma once
// EditorWindowSize: the editor window's size in the VST3 builds. The page is
// laid out in logical pixels, the host's window is measured in physical ones,
// and the two differ by the display scale s of the parent:
//   physical = trunc(logical * s + 0.5), logical = trunc(physical / s)
// in single precision. This class keeps the logical size, clamps sizes to the
// limits, follows the host's resizes, carries out the page's resize requests
// (with a 1000 ms poll of the parent's size after each), corrects a host that
// attaches at a size meant for another scale (once per instance) or reopens
// at a stale size, and keeps the last size in "window-state.json"
// (WindowStateFile) so that a new instance opens at the size chosen last.
//
// Each edition has its rules (RulesOf). The effect edition has one size only
// (900 x 200 logical, so trunc(900 s + 0.5) x trunc(200 s + 0.5) physical on
// a parent of scale s): it uses the same corrections with its own numbers
// and never records or saves a size. The standalone program's window is its
// own: no host to correct, so it turns the two corrections off.
// UI thread only, except ResetToDefault (any thread).

#include <atomic>
#include <cstdint>

#include "core/OndrelConfig.h"
#include "editor/EditorWindowHost.h"
#include "editor/WindowStateFile.h"

namespace odl
{

class EditorWindowSize
{
public:
  static constexpr int kMaxSize = 100000;
  static constexpr int64_t kPollMs = 1000;

  struct Rules
  {
    int defaultWidth = 1180, defaultHeight = 760;
    int minWidth = 910, minHeight = 650, minHeightExpanded = 1000;
    int maxWidth = kMaxSize, maxHeight = kMaxSize;
    // The physical size some hosts restore at scale 1 after the editor was
    // open at 1.5 (the default size at that scale).
    int staleWidth = 1770, staleHeight = 1140;
    bool keepsSize = true; // records, polls and saves the size
  };
  static Rules InstrumentRules() { return Rules{}; }
  static Rules EffectRules();
  static Rules RulesOf(Edition edition);

  using Size = WindowStateFile::Size;

  EditorWindowSize(EditorWindowHost& host, Rules rules);

  static int ToPhysical(int logical, float scale);
  static int ToLogical(int physical, float scale);

  // Called before the platform opens the web view in `parent`.
  void BeginOpen(void* parent);
  // The host resized the parent window (its reported size).
  void OnParentWindowResize(int width, int height);
  // The size the host may give the view (physical); true when unchanged.
  bool Constrain(int& width, int& height, bool expandedTones) const;
  // The page's resize request (ResizeEditor), logical pixels.
  void ResizeFromPage(int width, int height, bool expandedTones);
  // Every idle tick: the poll after a page request, then a due save.
  void Idle();
  // Before the platform closes the web view: a pending or polled size is
  // recorded and written at once; the editor size returns to the logical one.
  void BeginClose();
  // After the web view has closed.
  void EndClose();
  // Constructor: the saved size seeds the size of a new instance.
  void LoadWindowState();
  // The display scale changed while open: the host is asked for the
  // logical size at the new scale.
  void OnScaleChanged();
  // A restored host state: back to the default size.
  void ResetToDefault();

  // Off: no first-attach or reopen correction (the standalone program).
  void SetHostCorrections(bool on) { mHostCorrections = on; }

  // A correction decided before the page had loaded (taken once).
  bool TakeDeferredResize(Size& size);

  void* Parent() const { return mParent; }
  Size Logical() const { return {mLogicalWidth, mLogicalHeight}; }
  void SetLogical(int width, int height);
  bool SizeChosen() const { return mSizeChosen; }
  bool Polling() const { return mPollDeadlineMs != 0; }
  WindowStateFile& StateFile() { return mFile; }

private:
  float Scale() const;
  // The parent's client size in logical pixels; false without one.
  bool ParentLogicalSize(Size& size) const;
  void PollParentSize();
  bool FirstAttachCheck(float s, int cw, int ch);
  bool ReopenCheck(float s, int cw, int ch, int reportedWidth, int reportedHeight);

  EditorWindowHost& mHost;
  const Rules mRules;
  WindowStateFile mFile;
  void* mParent = nullptr;
  // A host may restore its state (ResetToDefault) on any thread.
  std::atomic<int> mLogicalWidth;
  std::atomic<int> mLogicalHeight;
  std::atomic<bool> mSizeChosen{false};
  bool mHostCorrections = true;
  bool mReopenedWithSize = false;
  bool mJustOpened = false;
  bool mFirstAttachDone = false;
  bool mHavePreAttach = false;
  Size mPreAttach;
  bool mHaveDeferred = false;
  Size mDeferred;
  int64_t mPollDeadlineMs = 0;
};

} // namespace odl
