import { Fragment, useCallback, useRef, useState, type CSSProperties } from "react";
import {
  DndContext,
  PointerSensor,
  closestCenter,
  useSensor,
  useSensors,
  type DragEndEvent,
  type Modifier,
} from "@dnd-kit/core";
import { SortableContext, horizontalListSortingStrategy } from "@dnd-kit/sortable";
import {
  SlotCount,
  chooseType,
  commit,
  copyChain,
  followSelection,
  parseChain,
  pasteChain,
  reorderSlots,
  slotBypassParam,
  slotParam,
  slotTypeParam,
  typeOfValue,
  bypassOfValue,
} from "../../effects/EffectChain";
import { knobVisible } from "../../effects/EffectKnobMapping";
import { useClipboardPair } from "../ClipboardPair";
import { effectTypeOf } from "../../effects/EffectTypes";
import { ParamIndex as P } from "../../params/ParamIndex";
import { usePage, useSelected } from "../PageContext";
import { Colours } from "../theme";
import { HelpLabel } from "../instrument/HelpLabel";
import { Knob } from "../instrument/Knob";
import { useText } from "../instrument/Lang";
import { useUiScale } from "../instrument/UiScale";
import { CcLearnButton, MidiLearnPanel } from "../instrument/MidiLearnPanel";
import { useLearnTarget } from "../LearnTarget";
import { EffectKnob } from "./EffectKnob";
import { SlotHeader } from "./SlotHeader";

const ClipboardStateMs = 1100;
const DragStartPx = 5;
const KnobGapPx = 2;

const horizontalOnly: Modifier = ({ transform }) => ({ ...transform, y: 0 });

function ChainClipboardButtons() {
  const { paramStore } = usePage();
  const t = useText();
  const { state, copy, paste } = useClipboardPair(
    () => copyChain(paramStore.getState().values),
    (text) => {
      const slots = parseChain(text);
      if (!slots) return false;
      pasteChain(paramStore, slots);
      return true;
    },
    ClipboardStateMs,
  );
  const button = (active: boolean, rejected = false): CSSProperties => ({
    font: "inherit",
    fontSize: 9,
    letterSpacing: "0.06em",
    padding: "1px 6px",
    borderRadius: 3,
    cursor: "pointer",
    minWidth: 46,
    border: `1px solid ${rejected ? "#ff5252" : active ? "rgba(105,240,174,0.7)" : "rgba(255,255,255,0.14)"}`,
    background: rejected ? "rgba(255,82,82,0.18)" : active ? "rgba(105,240,174,0.14)" : "rgba(255,255,255,0.04)",
    color: rejected ? "#ff8a80" : active ? "#69f0ae" : Colours.textDim,
  });
  return (
    <div style={{ display: "flex", gap: 3 }} data-chain-clip={state}>
      <button
        type="button"
        data-chain="copy"
        title={t("effectChainCopy")}
        style={button(state === "copied")}
        onClick={copy}
      >
        {state === "copied" ? "Copied" : "Copy"}
      </button>
      <button
        type="button"
        data-chain="paste"
        title={state === "rejected" ? "Not an effect chain" : t("effectChainPaste")}
        style={button(state === "pasted", state === "rejected")}
        onClick={paste}
      >
        {state === "pasted" ? "Pasted" : state === "rejected" ? "Rejected" : "Paste"}
      </button>
    </div>
  );
}

// The knobs of the selected slot's effect.
function KnobPanel({ slot, oneLineLabels }: { slot: number; oneLineLabels: boolean }) {
  const { paramStore } = usePage();
  const type = useSelected(paramStore, (s) => typeOfValue(s.values[slotTypeParam(slot)] ?? 0));
  const bypassed = useSelected(paramStore, (s) => bypassOfValue(s.values[slotBypassParam(slot)] ?? 0));
  const params = useSelected(paramStore, (s) =>
    Array.from({ length: 8 }, (_, k) => s.values[slotParam(slot, k)] ?? 0).join(","),
  )
    .split(",")
    .map(Number);
  const effect = effectTypeOf(type);
  const knobs = effect.knobs.filter((k) => knobVisible(k, params, effect.knobs));
  const labelLines = !oneLineLabels && knobs.some((k) => k.label.includes("\n")) ? 2 : 1;
  const [panelWidth, setPanelWidth] = useState(0);
  const observer = useRef<ResizeObserver | null>(null);
  const measure = useCallback((el: HTMLDivElement | null) => {
    observer.current?.disconnect();
    observer.current = null;
    if (!el) return;
    setPanelWidth(el.clientWidth);
    observer.current = new ResizeObserver(() => setPanelWidth(el.clientWidth));
    observer.current.observe(el);
  }, []);
  const share = knobs.length ? Math.floor((panelWidth - 8 - (knobs.length - 1) * KnobGapPx) / knobs.length) : 0;
  return (
    <div
      ref={measure}
      data-testid="effect-knobs"
      data-type={effect.type}
      style={{
        flex: "1 1 auto",
        minWidth: 0,
        display: "flex",
        alignItems: "center",
        justifyContent: knobs.length ? "flex-start" : "center",
        gap: KnobGapPx,
        padding: "2px 4px",
        borderRadius: 3,
        background: "rgba(0,0,0,0.16)",
        opacity: bypassed ? 0.45 : 1,
        transition: "opacity 120ms",
      }}
    >
      {knobs.length === 0 ? (
        <span style={{ alignSelf: "center", fontSize: 11, color: Colours.textDim, letterSpacing: "0.08em" }}>
          {`— slot ${slot + 1}: ${effect.name} —`}
        </span>
      ) : (
        knobs.map((knob) => (
          <EffectKnob
            key={`${effect.type}-${knob.paramOffset}`}
            slot={slot}
            knob={knob}
            labelLines={labelLines}
            maxWidth={panelWidth > 0 ? share : Infinity}
          />
        ))
      )}
    </div>
  );
}

function LockSwitch() {
  const { paramStore } = usePage();
  const t = useText();
  const locked = useSelected(paramStore, (s) => (s.values[P.EffectChainLock] ?? 0) >= 0.5);
  const known = useSelected(paramStore, (s) => s.metas[P.EffectChainLock] !== undefined);
  const learnRef = useLearnTarget(P.EffectChainLock);
  return (
    <div
      ref={learnRef}
      data-control="EFFECT LOCK"
      style={{ display: "flex", flexDirection: "column", alignItems: "center", gap: 3 }}
    >
      <HelpLabel
        param={P.EffectChainLock}
        style={{ fontSize: 8, letterSpacing: "0.1em", color: Colours.textDim, whiteSpace: "pre", textAlign: "center" }}
      >
        {"EFFECT\nLOCK"}
      </HelpLabel>
      <button
        type="button"
        data-param={P.EffectChainLock}
        aria-pressed={locked}
        disabled={!known}
        title={locked ? t("effectChainLockLocked") : t("effectChainLockUnlocked")}
        onClick={() => commit(paramStore, P.EffectChainLock, locked ? 0 : 1)}
        style={{
          width: 30,
          height: 16,
          padding: 2,
          borderRadius: 8,
          border: `1px solid ${locked ? "rgba(255,171,0,0.8)" : "rgba(255,255,255,0.18)"}`,
          background: locked ? "rgba(255,171,0,0.25)" : Colours.inset,
          cursor: "pointer",
          display: "flex",
          justifyContent: locked ? "flex-end" : "flex-start",
          opacity: known ? 1 : 0.4,
        }}
      >
        <span
          style={{
            width: 10,
            height: 10,
            borderRadius: "50%",
            background: locked ? "#ffab00" : "rgba(255,255,255,0.5)",
          }}
        />
      </button>
    </div>
  );
}

// While learning, the learn panel stands where the chain lock and the patch
// volume are. Their learn targets move up beside the chain's caption: each
// name with a small place for its learn box, whose label covers it.
function LockAndVolumeTargets() {
  const ui = useUiScale();
  const lockRef = useLearnTarget(P.EffectChainLock);
  const volumeRef = useLearnTarget(P.PatchVolume);
  const name: CSSProperties = {
    fontSize: ui.px(7, 8),
    lineHeight: 1.05,
    letterSpacing: "0.06em",
    color: Colours.textDim,
    whiteSpace: "pre",
    textAlign: "right",
  };
  const place: CSSProperties = {
    width: 26,
    alignSelf: "stretch",
    boxSizing: "border-box",
    borderRadius: 3,
    border: "1px dashed rgba(255,255,255,0.18)",
  };
  return (
    <div data-testid="learn-lock-volume" style={{ display: "flex", alignItems: "center", gap: 3 }}>
      <span style={name}>{"EFFECT\nLOCK"}</span>
      <div ref={lockRef} data-learn-stand-in="EFFECT LOCK" style={place} />
      <span style={{ ...name, marginLeft: 3 }}>{"PATCH\nVOLUME"}</span>
      <div ref={volumeRef} data-learn-stand-in="PATCH VOLUME" style={place} />
    </div>
  );
}

// The effect chain editor: five slot headers, the selected slot's knobs,
// chain copy and paste, the chain lock (in the instrument, whose short bottom
// row also puts every knob label on one line) and the patch volume. In the
// instrument, the MIDI learn panel takes the place of the lock and the patch
// volume while learning, and their learn targets stand beside the caption.
export function EffectRack({ inInstrument }: { inInstrument: boolean }) {
  const ui = useUiScale();
  const { paramStore, midiLearnStore } = usePage();
  const learning = useSelected(midiLearnStore, (s) => s.active) && inInstrument;
  const [selected, setSelected] = useState(0);
  const [animate, setAnimate] = useState(true);
  const justDropped = useRef(false);
  const slots = useSelected(paramStore, (s) =>
    Array.from(
      { length: SlotCount },
      (_, n) =>
        `${typeOfValue(s.values[slotTypeParam(n)] ?? 0)}:${bypassOfValue(s.values[slotBypassParam(n)] ?? 0) ? 1 : 0}`,
    ).join(","),
  )
    .split(",")
    .map((entry) => {
      const [type, bypass] = entry.split(":").map(Number);
      return { type, bypassed: bypass === 1 };
    });
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: DragStartPx } }));
  const ids = slots.map((_, n) => `slot-${n}`);

  const onDragEnd = (e: DragEndEvent) => {
    if (!e.over) return;
    const from = ids.indexOf(String(e.active.id));
    const to = ids.indexOf(String(e.over.id));
    if (from < 0 || to < 0 || from === to) return;
    justDropped.current = true;
    setTimeout(() => (justDropped.current = false), 0);
    setAnimate(false);
    reorderSlots(paramStore, from, to);
    setSelected((s) => followSelection(s, from, to));
    requestAnimationFrame(() => requestAnimationFrame(() => setAnimate(true)));
  };

  return (
    <div
      data-testid="effect-rack"
      style={{ display: "flex", gap: ui.px(6, 8), flex: "1 1 auto", minWidth: 0, minHeight: 0 }}
    >
      <div style={{ display: "flex", flexDirection: "column", gap: 3, flex: "1 1 auto", minWidth: 0 }}>
        <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
          <HelpLabel
            param={P.EffectChainLock}
            style={{ fontSize: ui.px(8, 9.5), letterSpacing: "0.14em", color: Colours.textDim, whiteSpace: "nowrap" }}
          >
            EFFECT CHAIN
          </HelpLabel>
          <div style={{ flex: 1 }} />
          {learning && <LockAndVolumeTargets />}
          <ChainClipboardButtons />
        </div>
        <DndContext
          sensors={sensors}
          collisionDetection={closestCenter}
          modifiers={[horizontalOnly]}
          onDragEnd={onDragEnd}
        >
          <SortableContext items={ids} strategy={horizontalListSortingStrategy}>
            <div data-testid="effect-chain" style={{ display: "flex", alignItems: "center", gap: 2 }}>
              {slots.map((slot, n) => (
                <Fragment key={n}>
                  {n > 0 && (
                    <span aria-hidden style={{ fontSize: 10, color: Colours.textDim }}>
                      →
                    </span>
                  )}
                  <SlotHeader
                    slot={n}
                    type={slot.type}
                    bypassed={slot.bypassed}
                    selected={n === selected}
                    animate={animate}
                    onBypass={() => {
                      commit(paramStore, slotBypassParam(n), slot.bypassed ? 0 : 1);
                      setSelected(n);
                    }}
                    onSelect={() => !justDropped.current && setSelected(n)}
                    onChoose={(type) => {
                      chooseType(paramStore, n, type);
                      setSelected(n);
                    }}
                  />
                </Fragment>
              ))}
            </div>
          </SortableContext>
        </DndContext>
        <KnobPanel slot={selected} oneLineLabels={inInstrument} />
      </div>
      <div style={{ display: "flex", flexDirection: "column", gap: 3, flex: "0 0 auto" }}>
        {learning ? (
          <MidiLearnPanel />
        ) : (
          <>
            <div style={{ display: "flex", gap: 4, alignItems: "stretch" }}>
              {inInstrument && (
                <div style={{ display: "flex", alignItems: "center" }}>
                  <LockSwitch />
                </div>
              )}
              <Knob label={"PATCH\nVOLUME"} param={P.PatchVolume} global size={28} />
            </div>
            {/* "CC Learn" sits under the right column, in the instrument only. */}
            {inInstrument && <CcLearnButton />}
          </>
        )}
      </div>
    </div>
  );
}
