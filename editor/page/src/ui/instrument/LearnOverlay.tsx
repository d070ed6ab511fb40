import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import { paramIndexOfTarget } from "../../midi/LearnTargets";
import { usePage, useSelected } from "../PageContext";
import { ReadoutFont } from "../theme";

const TargetColour = "#4fc3f7";
const SelectedColour = "#ffab00";

// The label of a box: near its top, centred; 17 px high (13 px line, 1 px
// padding and border above and below), at most about 28 px wide.
const LabelTopPx = 2;
const LabelHeightPx = 17;
const LabelHalfWidthPx = 14;

interface Box {
  id: string;
  paramIdx: number;
  left: number;
  top: number;
  width: number;
  height: number;
  // Where the label stands, from the box's top.
  labelTop: number;
  // Its place in the stack: a smaller box lies over every larger one.
  layer: number;
}

// Displayed, visible and not fully transparent, up to the document.
function isShown(element: HTMLElement): boolean {
  for (let e: HTMLElement | null = element; e; e = e.parentElement) {
    const style = getComputedStyle(e);
    if (style.display === "none" || style.visibility === "hidden" || Number(style.opacity) === 0) return false;
  }
  return element.isConnected;
}

export function measureBoxes(targets: ReadonlyMap<string, readonly HTMLElement[]>): Box[] {
  const boxes: Box[] = [];
  for (const [id, elements] of targets) {
    const paramIdx = paramIndexOfTarget(id);
    if (paramIdx === null) continue;
    const element = elements.find(isShown);
    if (!element) continue;
    const r = element.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) continue;
    boxes.push({
      id,
      paramIdx,
      left: r.left - 2,
      top: r.top - 2,
      width: r.width + 4,
      height: r.height + 4,
      labelTop: LabelTopPx,
      layer: 0,
    });
  }
  // A label that would cover the label of a box just above it (a SYNC
  // switch over its rate) moves down below that one.
  const byTop = [...boxes].sort((a, b) => a.top - b.top);
  byTop.forEach((box, i) => {
    const centre = box.left + box.width / 2;
    for (const above of byTop.slice(0, i)) {
      if (above.top >= box.top) continue;
      const aboveTop = above.top + above.labelTop;
      const wouldTop = box.top + box.labelTop;
      const apart = Math.abs(above.left + above.width / 2 - centre) >= 2 * LabelHalfWidthPx;
      if (!apart && wouldTop < aboveTop + LabelHeightPx && wouldTop + LabelHeightPx > aboveTop)
        box.labelTop = aboveTop + LabelHeightPx + 1 - box.top;
    }
  });
  // A small control inside or against a larger one (a SYNC switch over its
  // rate) keeps its box and its label, which may reach beyond the box, above
  // the larger one: where one box's label lies, no other box takes the click.
  [...boxes].sort((a, b) => b.width * b.height - a.width * a.height).forEach((box, i) => (box.layer = i + 1));
  return boxes;
}

// What the controller field keeps of a typed text: digits and one decimal
// point (a typed 12.6 is 12.6, which assigns controller 13).
export function controllerText(typed: string): string {
  const kept = typed.replace(/[^0-9.]/g, "");
  const point = kept.indexOf(".");
  return point < 0 ? kept : kept.slice(0, point + 1) + kept.slice(point + 1).replace(/\./g, "");
}

function EntryField({ box, layer, onDone }: { box: Box; layer: number; onDone(): void }) {
  const { midiLearnStore } = usePage();
  const [text, setText] = useState("");
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  const commit = () => {
    const n = Number(text);
    if (text.trim() === "" || !Number.isFinite(n)) return;
    midiLearnStore.getState().enterController(box.paramIdx, n);
    onDone();
  };
  return (
    <div
      data-testid="learn-entry"
      onPointerDown={(e) => e.stopPropagation()}
      onClick={(e) => e.stopPropagation()}
      style={{
        position: "fixed",
        left: box.left,
        top: box.top + box.height + 2,
        display: "flex",
        gap: 2,
        pointerEvents: "auto",
        zIndex: layer,
      }}
    >
      <input
        ref={input}
        value={text}
        inputMode="numeric"
        aria-label="CC number"
        onChange={(e) => setText(controllerText(e.target.value))}
        onKeyDown={(e) => {
          e.stopPropagation();
          if (e.key === "Enter") commit();
          else if (e.key === "Escape") midiLearnStore.getState().clickTarget(box.paramIdx);
        }}
        style={{ width: 36, font: `11px ${ReadoutFont}`, padding: "1px 3px" }}
      />
      <button type="button" onClick={commit} style={{ font: "10px sans-serif", padding: "0 4px" }}>
        SET
      </button>
    </div>
  );
}

// While MIDI learn is on: one box over every learn target on screen with its
// controller ("?" while selected, "—" when none). Clicks on a box select it
// and never reach the control below. Escape steps back: out of the selected
// target's entry, else out of learning (the page keeps the key from the host
// while the overlay, marked data-closes-on-escape, is open).
export function LearnOverlay() {
  const { midiLearnStore, learnTargets } = usePage();
  const active = useSelected(midiLearnStore, (s) => s.active);
  const selected = useSelected(midiLearnStore, (s) => s.selectedParamIdx);
  const assignments = useSelected(midiLearnStore, (s) => s.assignments);
  const targets = useSelected(learnTargets, (s) => s.targets);
  const [boxes, setBoxes] = useState<Box[]>([]);
  const remeasure = useCallback(() => setBoxes(measureBoxes(learnTargets.getState().targets)), [learnTargets]);

  useLayoutEffect(() => {
    if (active) remeasure();
  }, [active, targets, remeasure]);
  // Controls move when the window or a control changes size (the learn
  // panel taking its place narrows the effect knobs), and appear or vanish
  // when a transition ends: measure again on the next frame after each.
  useEffect(() => {
    if (!active) return;
    let frame = 0;
    const soon = () => {
      if (frame === 0)
        frame = requestAnimationFrame(() => {
          frame = 0;
          remeasure();
        });
    };
    const observer = new ResizeObserver(soon);
    observer.observe(document.documentElement);
    for (const elements of targets.values()) for (const element of elements) observer.observe(element);
    window.addEventListener("resize", soon);
    window.addEventListener("scroll", soon, true);
    document.addEventListener("transitionend", soon, true);
    return () => {
      cancelAnimationFrame(frame);
      observer.disconnect();
      window.removeEventListener("resize", soon);
      window.removeEventListener("scroll", soon, true);
      document.removeEventListener("transitionend", soon, true);
    };
  }, [active, targets, remeasure]);

  useEffect(() => {
    if (!active) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented) return;
      // A dialog or a menu (the knob mode's) closes first.
      if (document.querySelector('.MuiModal-root, [role="menu"]')) return;
      const state = midiLearnStore.getState();
      if (state.selectedParamIdx !== null) state.clickTarget(state.selectedParamIdx);
      else state.close();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [active, midiLearnStore]);

  if (!active) return null;
  const learn = () => midiLearnStore.getState();
  return (
    <div
      data-testid="learn-overlay"
      data-closes-on-escape=""
      style={{ position: "fixed", inset: 0, pointerEvents: "none", zIndex: 1200 }}
    >
      {boxes.map((box) => {
        const isSelected = selected === box.paramIdx;
        const cc = assignments[box.paramIdx];
        const colour = isSelected ? SelectedColour : TargetColour;
        const style: CSSProperties = {
          position: "fixed",
          left: box.left,
          top: box.top,
          width: box.width,
          height: box.height,
          zIndex: box.layer,
          boxSizing: "border-box",
          border: `1.5px solid ${colour}`,
          borderRadius: 4,
          background: isSelected ? "rgba(255,171,0,0.22)" : "rgba(79,195,247,0.16)",
          color: "#fff",
          font: `bold 11px ${ReadoutFont}`,
          pointerEvents: "auto",
          cursor: "pointer",
        };
        return (
          <div key={box.id}>
            <div
              data-learn-target={box.id}
              data-param={box.paramIdx}
              style={style}
              onPointerDown={(e) => e.stopPropagation()}
              onClick={(e) => {
                e.stopPropagation();
                learn().clickTarget(box.paramIdx);
              }}
            >
              <span
                data-learn-label=""
                style={{
                  position: "absolute",
                  top: box.labelTop,
                  left: "50%",
                  lineHeight: "13px",
                  transform: "translateX(-50%)",
                  minWidth: 18,
                  padding: "1px 4px",
                  borderRadius: 3,
                  background: isSelected ? SelectedColour : "rgba(16,24,28,0.9)",
                  border: `1px solid ${colour}`,
                  color: isSelected ? "#10181c" : "#fff",
                  textAlign: "center",
                  textShadow: "none",
                }}
              >
                {isSelected ? "?" : cc !== undefined ? String(cc) : "\u2014"}
              </span>
              {cc !== undefined && (
                <span
                  role="button"
                  title="Clear CC assignment"
                  onClick={(e) => {
                    e.stopPropagation();
                    learn().clearTarget(box.paramIdx);
                  }}
                  style={{
                    position: "absolute",
                    top: -7,
                    right: -7,
                    width: 14,
                    height: 14,
                    borderRadius: 7,
                    background: "#263238",
                    border: `1px solid ${colour}`,
                    font: "bold 10px sans-serif",
                    lineHeight: "12px",
                    textAlign: "center",
                  }}
                >
                  ×
                </span>
              )}
            </div>
            {isSelected && <EntryField box={box} layer={boxes.length + 1} onDone={() => undefined} />}
          </div>
        );
      })}
    </div>
  );
}
