import { useState } from "react";
import { createPortal } from "react-dom";
import { useSortable } from "@dnd-kit/sortable";
import { CSS } from "@dnd-kit/utilities";
import { slotBypassParam, slotTypeParam } from "../../effects/EffectChain";
import { TypeMenuOrder, effectTypeOf } from "../../effects/EffectTypes";
import { useLearnTarget } from "../LearnTarget";
import { Colours } from "../theme";
import { useUiScale } from "../instrument/UiScale";

export const MenuRowPx = 22;
const MenuPaddingPx = 4;
const MenuBorderPx = 1;
const MenuMarginPx = 4;
const MenuWidthPx = 150;

// The menu's outer height for a number of rows: 22 px per row plus 8 of
// padding, inside its border.
const menuHeight = (rows: number) => rows * MenuRowPx + 2 * MenuPaddingPx + 2 * MenuBorderPx;

// Where the type menu goes: below its button, kept inside the window; in a
// window too short for one column (the effect edition's) in two.
export function menuPlacement(button: DOMRect, windowWidth: number, windowHeight: number) {
  const room = windowHeight - 2 * MenuMarginPx;
  const columns = menuHeight(TypeMenuOrder.length) <= room ? 1 : 2;
  const rows = Math.ceil(TypeMenuOrder.length / columns);
  const height = Math.min(menuHeight(rows), room);
  const width = columns * MenuWidthPx;
  const top = Math.max(MenuMarginPx, Math.min(button.bottom, windowHeight - MenuMarginPx - height));
  const left = Math.max(MenuMarginPx, Math.min(button.left, windowWidth - MenuMarginPx - width));
  return { top, left, width, height, rows };
}

function TypeMenu({
  anchor,
  current,
  onChoose,
  onClose,
}: {
  anchor: HTMLElement;
  current: number;
  onChoose(type: number): void;
  onClose(): void;
}) {
  const { top, left, width, height, rows } = menuPlacement(
    anchor.getBoundingClientRect(),
    window.innerWidth,
    window.innerHeight,
  );
  return createPortal(
    <div style={{ position: "fixed", inset: 0, zIndex: 1400 }} onPointerDown={onClose}>
      <div
        role="menu"
        data-testid="effect-type-menu"
        onPointerDown={(e) => e.stopPropagation()}
        style={{
          position: "fixed",
          top,
          left,
          width,
          height,
          overflowY: "auto",
          display: "grid",
          gridAutoFlow: "column",
          gridTemplateRows: `repeat(${rows}, ${MenuRowPx}px)`,
          boxSizing: "border-box",
          padding: `${MenuPaddingPx}px 0`,
          background: "#232b30",
          border: `${MenuBorderPx}px solid ${Colours.panelEdge}`,
          borderRadius: 4,
          boxShadow: "0 6px 18px rgba(0,0,0,0.5)",
        }}
      >
        {TypeMenuOrder.map((type) => (
          <div
            key={type}
            role="menuitemradio"
            aria-checked={type === current}
            data-type={type}
            onClick={() => onChoose(type)}
            style={{
              height: MenuRowPx,
              display: "flex",
              alignItems: "center",
              gap: 6,
              padding: "0 10px 0 8px",
              fontSize: 12,
              cursor: "pointer",
              color: type === current ? Colours.accent : Colours.text,
              background: type === current ? "rgba(64,196,255,0.1)" : undefined,
            }}
            onMouseEnter={(e) => (e.currentTarget.style.background = "rgba(255,255,255,0.08)")}
            onMouseLeave={(e) =>
              (e.currentTarget.style.background = type === current ? "rgba(64,196,255,0.1)" : "transparent")
            }
          >
            <span style={{ width: 10, fontSize: 10 }}>{type === current ? "●" : ""}</span>
            {effectTypeOf(type).name}
          </div>
        ))}
      </div>
    </div>,
    document.body,
  );
}

// The header of effect slot n: bypass switch, effect name (select and drag
// handle) and the type menu. The switch is the MIDI learn target of the
// slot's bypass, the name with the menu button that of its type.
export function SlotHeader({
  slot,
  type,
  bypassed,
  selected,
  animate,
  onBypass,
  onSelect,
  onChoose,
}: {
  slot: number;
  type: number;
  bypassed: boolean;
  selected: boolean;
  animate: boolean;
  onBypass(): void;
  onSelect(): void;
  onChoose(type: number): void;
}) {
  const ui = useUiScale();
  const [menu, setMenu] = useState<HTMLElement | null>(null);
  const sortable = useSortable({ id: `slot-${slot}`, animateLayoutChanges: () => animate });
  const name = effectTypeOf(type).name;
  const off = effectTypeOf(type).type === 0;
  const height = Math.round(ui.px(19, 22));
  const bypassLearnRef = useLearnTarget(slotBypassParam(slot));
  const typeLearnRef = useLearnTarget(slotTypeParam(slot));
  const font = ui.px(9.5, 11);
  return (
    <div
      ref={sortable.setNodeRef}
      data-slot={slot + 1}
      data-selected={selected || undefined}
      style={{
        transform: CSS.Translate.toString(sortable.transform),
        transition: animate ? sortable.transition : undefined,
        zIndex: sortable.isDragging ? 2 : undefined,
        position: "relative",
        flex: "1 1 0",
        minWidth: 0,
        height,
        display: "flex",
        alignItems: "center",
        borderRadius: 3,
        background: selected ? "linear-gradient(180deg, #33444e, #2a3840)" : Colours.inset,
        border: `1px solid ${selected ? "rgba(64,196,255,0.65)" : Colours.panelEdge}`,
        boxShadow: sortable.isDragging ? "0 4px 10px rgba(0,0,0,0.5)" : undefined,
        boxSizing: "border-box",
      }}
    >
      <button
        ref={bypassLearnRef}
        type="button"
        data-bypass={slot + 1}
        aria-pressed={bypassed}
        aria-label={`Bypass slot ${slot + 1}`}
        title={bypassed ? "Bypassed" : "Active"}
        onClick={onBypass}
        style={{
          flex: "0 0 auto",
          width: height - 6,
          height: "100%",
          display: "flex",
          alignItems: "center",
          justifyContent: "center",
          padding: 0,
          border: "none",
          background: "transparent",
          cursor: "pointer",
        }}
      >
        <span
          style={{
            width: 7,
            height: 7,
            borderRadius: "50%",
            background: bypassed || off ? "#3a1d1d" : "#69f0ae",
            boxShadow: bypassed || off ? "inset 0 0 0 1px rgba(255,255,255,0.15)" : "0 0 5px rgba(105,240,174,0.8)",
          }}
        />
      </button>
      <div ref={typeLearnRef} style={{ flex: "1 1 auto", minWidth: 0, height: "100%", display: "flex" }}>
        <span
          ref={sortable.setActivatorNodeRef}
          data-handle={slot + 1}
          title={name}
          {...sortable.attributes}
          {...sortable.listeners}
          onClick={onSelect}
          style={{
            flex: "1 1 auto",
            minWidth: 0,
            overflow: "hidden",
            textOverflow: "ellipsis",
            whiteSpace: "nowrap",
            fontSize: font,
            lineHeight: `${height - 2}px`,
            cursor: sortable.isDragging ? "grabbing" : "grab",
            color: off ? Colours.textDim : bypassed ? "rgba(255,255,255,0.45)" : Colours.text,
            textDecoration: bypassed && !off ? "line-through" : undefined,
            touchAction: "none",
          }}
        >
          {name}
        </span>
        <button
          type="button"
          data-menu={slot + 1}
          aria-haspopup="menu"
          aria-label={`Effect type of slot ${slot + 1}`}
          onClick={(e) => setMenu(e.currentTarget)}
          style={{
            flex: "0 0 auto",
            width: height - 6,
            height: "100%",
            padding: 0,
            border: "none",
            borderLeft: `1px solid ${Colours.panelEdge}`,
            background: "transparent",
            color: Colours.textDim,
            fontSize: 9,
            cursor: "pointer",
          }}
        >
          ▼
        </button>
      </div>
      {menu && (
        <TypeMenu
          anchor={menu}
          current={type}
          onClose={() => setMenu(null)}
          onChoose={(t) => {
            setMenu(null);
            onChoose(t);
          }}
        />
      )}
    </div>
  );
}
