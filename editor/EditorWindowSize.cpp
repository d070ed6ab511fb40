/*
 * Converts the editor size between the page's logical pixels and the host's physical pixels, and
 * decides when to accept, correct or record a size. The platform layer calls BeginOpen, then
 * OnParentWindowResize for each host resize, ResizeFromPage for page requests, Idle every tick,
 * then BeginClose and EndClose. The logical size is kept in atomics so ResetToDefault can run on
 * another thread. Correction checks run in a fixed order inside OnParentWindowResize; a correction
 * returns early and leaves the accepted size unchanged.
 */
#include "editor/EditorWindowSize.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/Logger.h"

namespace odl
{

EditorWindowSize::Rules EditorWindowSize::EffectRules()
{
  Rules r;
  // Default, minimum and maximum are the same, so Constrain and ResizeFromPage always clamp the
  // effect editor to one size, whatever the tone layout.
  r.defaultWidth = r.minWidth = r.maxWidth = kFxEditorWidth;
  r.defaultHeight = r.minHeight = r.minHeightExpanded = r.maxHeight = kFxEditorHeight;
  // The default size at scale 1.5, as for the instrument.
  r.staleWidth = ToPhysical(kFxEditorWidth, 1.5f);
  r.staleHeight = ToPhysical(kFxEditorHeight, 1.5f);
  // With keepsSize false, LoadWindowState, Idle, BeginClose, the poll after ResizeFromPage and the
  // recording in OnParentWindowResize all do nothing.
  r.keepsSize = false;
  return r;
}

EditorWindowSize::Rules EditorWindowSize::RulesOf(Edition edition)
{
  return edition == Edition::Effect ? EffectRules() : InstrumentRules();
}

EditorWindowSize::EditorWindowSize(EditorWindowHost& host, Rules rules)
    : mHost(host)
    , mRules(rules)
    , mLogicalWidth(rules.defaultWidth)
    , mLogicalHeight(rules.defaultHeight)
{
}

int EditorWindowSize::ToPhysical(int logical, float scale)
{
  // Adding 0.5 before truncating rounds positive results to the nearest pixel: 1180 at scale 1.25
  // gives 1475.5 and then 1475.
  return static_cast<int>(static_cast<float>(logical) * scale + 0.5f);
}

int EditorWindowSize::ToLogical(int physical, float scale)
{
  // Truncates with no rounding: 1771 at scale 1.5 gives 1180.67 and then 1180, so a physical size
  // one pixel over still maps back to the same logical size.
  return static_cast<int>(static_cast<float>(physical) / scale);
}

float EditorWindowSize::Scale() const
{
  // Without a parent, sizes are treated as logical, and a reported scale of zero or less also
  // counts as 1.
  if (!mParent)
    return 1.f;
  const float s = mHost.ParentScale();
  return s > 0.f ? s : 1.f;
}

void EditorWindowSize::SetLogical(int width, int height)
{
  mLogicalWidth = width;
  mLogicalHeight = height;
}

bool EditorWindowSize::ParentLogicalSize(Size& size) const
{
  int cw = 0, ch = 0;
  if (!mParent || !mHost.ParentClientSize(cw, ch) || cw <= 0 || ch <= 0)
    return false;
  const float s = Scale();
  size = {ToLogical(cw, s), ToLogical(ch, s)};
  // Can still fail after a valid client size when the division truncates to 0, for example 1 pixel
  // at scale 2.
  return size.width > 0 && size.height > 0;
}

void EditorWindowSize::BeginOpen(void* parent)
{
  // No parent is set yet, so the host is told the logical size as if the scale were 1.
  mHost.SetCurrentSize(mLogicalWidth, mLogicalHeight);
  // Records whether this open follows one where a size had been chosen; ReopenCheck reads it on
  // the first resize only.
  mReopenedWithSize = mSizeChosen;
  mParent = parent;
  mJustOpened = true;
}

bool EditorWindowSize::FirstAttachCheck(float s, int cw, int ch)
{
  // A scale that is not a number counts as "not 1".
  if (mFirstAttachDone || s == 1.f)
    return false;
  // Set before the tests, so even a host that needs no correction is never checked again for this
  // instance.
  mFirstAttachDone = true;
  const Rules& r = mRules;
  const bool defaultAsPhys = std::abs(cw - r.defaultWidth) <= 4 && std::abs(ch - r.defaultHeight) <= 4;
  const bool shrunkBelowMin =
      cw / static_cast<double>(s) < r.minWidth - 1 || ch / static_cast<double>(s) < r.minHeight - 1;
  const bool minAsPhys =
      std::abs(cw - ToPhysical(r.minWidth, s)) <= 4 && std::abs(ch - ToPhysical(r.minHeight, s)) <= 4;
  if (!defaultAsPhys && !shrunkBelowMin && !minAsPhys)
    return false;
  // Example for the instrument at scale 1.5: a host attaching at 1180 x 760 physical matches
  // default-as-phys and is resized to 1770 x 1140.
  const int tw = ToPhysical(r.defaultWidth, s), th = ToPhysical(r.defaultHeight, s);
  ODL_LOG("OnParentWindowResize[VST3]: host attached at %dx%d phys (logical=%.0fx%.0f, scale=%.2f, "
          "default-as-phys=%d, shrunk-below-min=%d, min-as-phys=%d), correcting to %dx%d phys",
          cw, ch, cw / static_cast<double>(s), ch / static_cast<double>(s), static_cast<double>(s), defaultAsPhys,
          shrunkBelowMin, minAsPhys, tw, th);
  mHost.EditorResize(tw, th);
  return true;
}

bool EditorWindowSize::ReopenCheck(float s, int cw, int ch, int reportedWidth, int reportedHeight)
{
  if (!mJustOpened)
    return false;
  const bool reopened = mReopenedWithSize;
  // Both flags are cleared whatever the result, so only the first resize after BeginOpen can be
  // corrected.
  mJustOpened = false;
  mReopenedWithSize = false;
  bool candidate = reopened;
  if (!reopened && !mSizeChosen && s == 1.f)
  {
    const bool preAttachStale = mHavePreAttach && std::abs(reportedWidth - mRules.staleWidth) <= 8 &&
                                std::abs(reportedHeight - mRules.staleHeight) <= 8;
    // Example at scale 1 with no size chosen: a 1770 x 1140 client is within 24 pixels of the
    // stale size, so with a logical size of 1180 x 760 the editor is resized to 1180 x 760.
    const bool clientStale = std::abs(cw - mRules.staleWidth) <= 24 && std::abs(ch - mRules.staleHeight) <= 24;
    candidate = preAttachStale || clientStale;
  }
  if (!candidate)
    return false;
  const int tw = ToPhysical(mLogicalWidth, s), th = ToPhysical(mLogicalHeight, s);
  // A client already within 4 pixels of the target is accepted as it is.
  if (std::abs(cw - tw) <= 4 && std::abs(ch - th) <= 4)
    return false;
  ODL_LOG("OnParentWindowResize[VST3]: correcting reopened size %dx%d phys -> %dx%d phys (logical=%dx%d, DPI %.2f)", cw,
          ch, tw, th, mLogicalWidth.load(), mLogicalHeight.load(), static_cast<double>(s));
  mHaveDeferred = true;
  mDeferred = {tw, th};
  // The measured client size is stored first, so the current size matches the window until the
  // host carries out EditorResize.
  mHost.SetCurrentSize(cw, ch);
  mHost.EditorResize(tw, th);
  return true;
}

void EditorWindowSize::OnParentWindowResize(int width, int height)
{
  ODL_LOG("OnParentWindowResize: arg=%dx%d, mNativeParent=%p", width, height, mParent);
  if (!mParent)
  {
    if (width > 0 && height > 0)
    {
      // Only positive sizes are kept; ReopenCheck later compares this one, rather than the resize
      // argument, with the stale size.
      mHavePreAttach = true;
      mPreAttach = {width, height};
    }
    ODL_LOG("OnParentWindowResize[VST3]: ignoring pre-attach resize %dx%d", width, height);
    return;
  }
  const float s = Scale();
  int cw = 0, ch = 0;
  if (!mHost.ParentClientSize(cw, ch) || cw <= 0 || ch <= 0)
  {
    ODL_LOG("OnParentWindowResize: ignoring empty client=%dx%d", cw, ch);
    return;
  }
  // The first-attach check runs before the reopen check, so a single resize can trigger at most
  // one correction.
  if (mHostCorrections && FirstAttachCheck(s, cw, ch))
    return;
  // The pre-attach size is the one a host restored before attaching.
  const int rw = mHavePreAttach ? mPreAttach.width : width;
  const int rh = mHavePreAttach ? mPreAttach.height : height;
  if (mHostCorrections && ReopenCheck(s, cw, ch, rw, rh))
    return;
  // No correction applied: the client size becomes the new logical size, so a host-driven resize
  // counts as a size the user chose.
  const Size logical{ToLogical(cw, s), ToLogical(ch, s)};
  ODL_LOG("OnParentWindowResize: arg=%dx%d, client=%dx%d phys, logical=%dx%d (DPI %.2f)", width, height, cw, ch,
          logical.width, logical.height, static_cast<double>(s));
  if (mRules.keepsSize)
    mFile.Record(logical.width, logical.height, mHost.NowMs());
  mHost.SetWebViewBounds(logical.width, logical.height);
  mLogicalWidth = logical.width;
  mLogicalHeight = logical.height;
  mSizeChosen = true;
  mHost.SetCurrentSize(cw, ch);
}

bool EditorWindowSize::Constrain(int& width, int& height, bool expandedTones) const
{
  const int minH = expandedTones ? mRules.minHeightExpanded : mRules.minHeight;
  int minW = mRules.minWidth, maxW = mRules.maxWidth, maxH = mRules.maxHeight;
  const float s = Scale();
  // At a scale other than 1 the limits are compared in physical pixels. Example at scale 2: a
  // width of 1000 is raised to the physical minimum 1820, and the call returns false.
  if (mParent && s != 1.f)
  {
    minW = ToPhysical(minW, s);
    maxW = ToPhysical(maxW, s);
    maxH = ToPhysical(maxH, s);
  }
  const int scaledMinH = (mParent && s != 1.f) ? ToPhysical(minH, s) : minH;
  const int w = std::min(std::max(width, minW), maxW);
  const int h = std::min(std::max(height, scaledMinH), maxH);
  const bool unchanged = w == width && h == height;
  width = w;
  height = h;
  return unchanged;
}

void EditorWindowSize::ResizeFromPage(int width, int height, bool expandedTones)
{
  const int minH = expandedTones ? mRules.minHeightExpanded : mRules.minHeight;
  mLogicalWidth = std::min(std::max(width, mRules.minWidth), mRules.maxWidth);
  mLogicalHeight = std::min(std::max(height, minH), mRules.maxHeight);
  mSizeChosen = true;
  const float s = Scale();
  const int tw = mParent ? ToPhysical(mLogicalWidth, s) : mLogicalWidth.load();
  const int th = mParent ? ToPhysical(mLogicalHeight, s) : mLogicalHeight.load();
  ODL_LOG("OnMessage[ResizeEditor]: logical=%dx%d, toHost=%dx%d, current=%dx%d", mLogicalWidth.load(),
          mLogicalHeight.load(), tw, th, mHost.CurrentWidth(), mHost.CurrentHeight());
  // When the host already has this size, no resize is requested and no poll starts.
  if (tw == mHost.CurrentWidth() && th == mHost.CurrentHeight())
    return;
  mHost.EditorResize(tw, th);
  ODL_LOG("OnMessage[ResizeEditor]: after EditorResize, current=%dx%d", mHost.CurrentWidth(), mHost.CurrentHeight());
  if (!mRules.keepsSize)
    return;
  // The poll runs for kPollMs after the request, so the size the host finally settles on is
  // recorded even if it arrives late or differs from the request.
  mPollDeadlineMs = mHost.NowMs() + kPollMs;
  PollParentSize();
}

void EditorWindowSize::PollParentSize()
{
  // A deadline of 0 means no poll is running; once the deadline has passed it is reset to 0 and
  // nothing more is recorded.
  if (mPollDeadlineMs == 0)
    return;
  const int64_t now = mHost.NowMs();
  if (now > mPollDeadlineMs)
  {
    mPollDeadlineMs = 0;
    return;
  }
  Size logical;
  if (ParentLogicalSize(logical))
    mFile.Record(logical.width, logical.height, now);
}

void EditorWindowSize::Idle()
{
  if (!mRules.keepsSize)
    return;
  PollParentSize();
  // Passes false on each tick; BeginClose passes true, so the two cases can be told apart by
  // WindowStateFile.
  mFile.Save(false, mHost.NowMs());
}

void EditorWindowSize::BeginClose()
{
  // Before closing, reads the parent's size once more and saves with true while the parent is
  // still attached.
  if (mRules.keepsSize && (mFile.HasPending() || mPollDeadlineMs != 0))
  {
    Size logical;
    if (ParentLogicalSize(logical))
      mFile.Record(logical.width, logical.height, mHost.NowMs());
    mFile.Save(true, mHost.NowMs());
  }
  // The poll is cleared even when the size is not kept, so it cannot run after the window is gone.
  mPollDeadlineMs = 0;
}

void EditorWindowSize::EndClose()
{
  // With no parent, the logical size is used as the current size. mFirstAttachDone is not reset,
  // so the first-attach correction stays limited to one per instance.
  mHost.SetCurrentSize(mLogicalWidth, mLogicalHeight);
  mReopenedWithSize = false;
  mJustOpened = false;
  // A correction that was not taken before closing is dropped.
  mHaveDeferred = false;
  mParent = nullptr;
}

void EditorWindowSize::LoadWindowState()
{
  if (!mRules.keepsSize)
    return;
  // The bank state is not known yet: always the smaller minimum height.
  const auto size =
      mFile.Load({mRules.defaultWidth, mRules.defaultHeight}, mRules.minWidth, mRules.minHeight, kMaxSize);
  // When Load returns no size, the defaults from the constructor remain.
  if (!size)
    return;
  mHost.SetCurrentSize(size->width, size->height);
  mLogicalWidth = size->width;
  mLogicalHeight = size->height;
  mSizeChosen = true;
  ODL_LOG("WindowState: seeded new-instance editor size %dx%d", size->width, size->height);
}

void EditorWindowSize::OnScaleChanged()
{
  if (!mParent)
    return;
  const float s = Scale();
  // Example: a logical width of 1180 becomes 1475 physical when the scale changes to 1.25.
  const int tw = ToPhysical(mLogicalWidth, s), th = ToPhysical(mLogicalHeight, s);
  if (tw == mHost.CurrentWidth() && th == mHost.CurrentHeight())
    return;
  ODL_LOG("EditorScale: scale %.2f, resizing to %dx%d phys (logical=%dx%d)", static_cast<double>(s), tw, th,
          mLogicalWidth.load(), mLogicalHeight.load());
  mHost.EditorResize(tw, th);
}

void EditorWindowSize::ResetToDefault()
{
  mLogicalWidth = mRules.defaultWidth;
  mLogicalHeight = mRules.defaultHeight;
  // Clearing mSizeChosen lets ReopenCheck treat a stale size at scale 1 as a correction candidate
  // again.
  mSizeChosen = false;
}

bool EditorWindowSize::TakeDeferredResize(Size& size)
{
  if (!mHaveDeferred)
    return false;
  mHaveDeferred = false;
  size = mDeferred;
  return true;
}

} // namespace odl
