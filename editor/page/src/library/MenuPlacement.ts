// Where a level of the cascading menu goes: level 0 under its button, every
// further level beside the row that opened it, towards the right unless the
// menu opens to the left (or that side lacks room); kept inside the window.

export interface Box {
  top: number;
  left: number;
  right: number;
  bottom: number;
}

export interface LevelPlacement {
  top: number;
  left: number;
  width: number;
}

export const MenuMargin = 4;

export function placeMenuLevel(
  level: number,
  from: Box,
  size: { width: number; height: number },
  openLeft: boolean,
  windowWidth: number,
  windowHeight: number,
): LevelPlacement {
  let width = size.width;
  let left: number;
  if (level === 0) {
    left = openLeft ? from.right - width : from.left;
  } else {
    const roomRight = windowWidth - MenuMargin - from.right;
    const roomLeft = from.left - MenuMargin;
    const fitsRight = roomRight >= width;
    const fitsLeft = roomLeft >= width;
    let toLeft = openLeft ? fitsLeft || !fitsRight : !fitsRight && (fitsLeft || roomLeft > roomRight);
    if (!fitsLeft && !fitsRight) {
      toLeft = roomLeft > roomRight;
      width = Math.max(Math.min(width, 160), toLeft ? roomLeft : roomRight);
    }
    left = toLeft ? from.left - width : from.right;
  }
  left = Math.max(MenuMargin, Math.min(left, windowWidth - MenuMargin - width));
  const top0 = level === 0 ? from.bottom + 2 : from.top - 5;
  const top = Math.max(MenuMargin, Math.min(top0, windowHeight - MenuMargin - size.height));
  return { top, left, width };
}
