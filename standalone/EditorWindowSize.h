#pragma once
// EditorWindowSize: the standalone window's size rules. The page asks for a
// logical size; it is clamped to 910..100000 wide and 650 (1000 with the
// expanded tone panels)..100000 high, then scaled by the display's scale to
// the window's content size in pixels (rounded). The effect edition has one
// size only, 900 x 200 logical pixels.

#include "core/OndrelConfig.h"

namespace odl::app
{

struct EditorWindowSize
{
  int width = 0;
  int height = 0;
  bool operator==(const EditorWindowSize&) const = default;

  static EditorWindowSize ClampLogical(Edition edition, int width, int height, bool expandedTones);
  // Content pixels of a logical size at `scale` (scales below 0.5 or not a
  // number count as 1).
  static EditorWindowSize ToPixels(EditorWindowSize logical, double scale);
  // The smallest content size in pixels the window may be dragged to.
  static EditorWindowSize MinimumPixels(Edition edition, bool expandedTones, double scale);
};

} // namespace odl::app
