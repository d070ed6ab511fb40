import { createContext, useContext, useEffect, useState } from "react";

// The page scale: sizes are interpolated between their value at uiScale 0
// (a 940 px wide or 704 px high window) and at 1 (1240 px wide and tall
// enough), and shrink further down to -1 on smaller windows.
export function computeUiScale(width: number, height: number, lowerRendered: boolean): number {
  const h = lowerRendered ? 1080 : 760;
  const o = height - 704;
  const a = h - 704;
  const s = o >= 0 ? o / a : o / Math.max(a, 280);
  const scale = Math.min((width - 940) / (1240 - 940), s);
  return scale < -1 ? -1 : scale;
}

export const isNarrow = (width: number) => width < 1000;

export interface UiScale {
  scale: number;
  narrow: boolean;
  // Both tones on screen: everything a little tighter.
  compact: boolean;
  // Interpolates a size: a at scale 0, b at scale 1 (held at 1 above).
  px(a: number, b: number): number;
}

export function makeUiScale(scale: number, narrow = false, compact = false): UiScale {
  const t = Math.min(1, scale);
  return { scale, narrow, compact, px: (a, b) => Math.round((a + (b - a) * t) * 10) / 10 };
}

export const UiScaleContext = createContext<UiScale>(makeUiScale(0.8));
export const useUiScale = () => useContext(UiScaleContext);

// Follows the window's size, one computation per animation frame.
export function useWindowUiScale(lowerRendered: boolean): UiScale {
  const measure = () =>
    makeUiScale(
      computeUiScale(window.innerWidth, window.innerHeight, lowerRendered),
      isNarrow(window.innerWidth),
      lowerRendered,
    );
  const [scale, setScale] = useState(measure);
  useEffect(() => {
    let frame = 0;
    const onResize = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        setScale(measure());
      });
    };
    setScale(measure());
    window.addEventListener("resize", onResize);
    return () => {
      window.removeEventListener("resize", onResize);
      if (frame) cancelAnimationFrame(frame);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [lowerRendered]);
  return scale;
}
