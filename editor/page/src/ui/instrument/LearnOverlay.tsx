import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import { paramIndexOfTarget } from "../../midi/LearnTargets";
import { usePage, useSelected } from "../PageContext";
import { ReadoutFont } from "../theme";

const TargetColour = "#4fc3f7";
const SelectedColour = "#ffab00";

interface Box {
  id: string;
  paramIdx: number;
  left: number;
  top: number;
  width: number;
  height: number;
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
    boxes.push({ id, paramIdx, left: r.left - 2, top: r.top - 2, width: r.width + 4, height: r.height + 4 });
  }
  return boxes;
}

function EntryField({ box, onDone }: { box: Box; onDone(): void }) {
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
        zIndex: 2,
      }}
    >
      <input
        ref={input}
        value={text}
        inputMode="numeric"
        aria-label="CC number"
        onChange={(e) => setText(e.target.value.replace(/[^0-9]/g, ""))}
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
// and never reach the control below.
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
  useEffect(() => {
    if (!active) return;
    const observer = new ResizeObserver(remeasure);
    observer.observe(document.documentElement);
    window.addEventListener("resize", remeasure);
    window.addEventListener("scroll", remeasure, true);
    return () => {
      observer.disconnect();
      window.removeEventListener("resize", remeasure);
      window.removeEventListener("scroll", remeasure, true);
    };
  }, [active, remeasure]);

  if (!active) return null;
  const learn = () => midiLearnStore.getState();
  return (
    <div data-testid="learn-overlay" style={{ position: "fixed", inset: 0, pointerEvents: "none", zIndex: 1200 }}>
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
                  top: 2,
                  left: "50%",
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
            {isSelected && <EntryField box={box} onDone={() => undefined} />}
          </div>
        );
      })}
    </div>
  );
}
