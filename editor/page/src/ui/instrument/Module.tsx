import { type CSSProperties, type ReactNode } from "react";
import { useClipboardPair, type ClipState } from "../ClipboardPair";
import { copyModule, parseModuleCopy, pasteModule } from "../../instrument/ModuleClipboard";
import type { Slot } from "../../params/ParamIndex";
import { usePage } from "../PageContext";
import { Colours } from "../theme";
import { TallLabelContext } from "./ControlColumn";
import { HelpLabel } from "./HelpLabel";
import { useText } from "./Lang";
import { useUiScale } from "./UiScale";

export const ClipboardStateMs = 900;

function CopyIcon() {
  return (
    <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden>
      <rect x="0.5" y="2.5" width="6" height="7" rx="1" fill="none" stroke="currentColor" />
      <path
        d="M3 2.5 V1 a0.5 0.5 0 0 1 0.5 -0.5 H9 a0.5 0.5 0 0 1 0.5 0.5 V7 a0.5 0.5 0 0 1 -0.5 0.5 H6.5"
        fill="none"
        stroke="currentColor"
      />
    </svg>
  );
}

function PasteIcon() {
  return (
    <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden>
      <rect x="1" y="1.5" width="8" height="8" rx="1" fill="none" stroke="currentColor" />
      <rect x="3" y="0.5" width="4" height="2" rx="0.5" fill="currentColor" />
    </svg>
  );
}

const stateColour: Record<ClipState, string> = {
  idle: "rgba(255,255,255,0.5)",
  copied: "#69f0ae",
  pasted: "#69f0ae",
  rejected: "#ff5252",
};

// The copy and paste pair of a module.
function ModuleClipboardButtons({ module, slot }: { module: string; slot: Slot }) {
  const { paramStore } = usePage();
  const t = useText();
  const { state, copy, paste } = useClipboardPair(
    () => copyModule(module, slot, paramStore.getState().values),
    (text) => {
      const copied = parseModuleCopy(text, module);
      if (!copied) return false;
      pasteModule(module, slot, copied, paramStore);
      return true;
    },
    ClipboardStateMs,
  );
  const button: CSSProperties = {
    display: "flex",
    alignItems: "center",
    justifyContent: "center",
    width: 15,
    height: 13,
    padding: 0,
    border: "none",
    borderRadius: 2,
    cursor: "pointer",
    background: "transparent",
    color: stateColour[state],
  };
  return (
    <div style={{ display: "flex", gap: 1 }} data-clip-state={state}>
      <button
        type="button"
        title={t("moduleParamsCopy")}
        aria-label={t("moduleParamsCopy")}
        style={button}
        onClick={copy}
        data-testid={`copy-${module}`}
      >
        <CopyIcon />
      </button>
      <button
        type="button"
        title={t("moduleParamsPaste")}
        aria-label={t("moduleParamsPaste")}
        style={button}
        onClick={paste}
        data-testid={`paste-${module}`}
      >
        <PasteIcon />
      </button>
    </div>
  );
}

// A framed module of the panel: a title strip (with its help), the copy and
// paste pair, and its controls side by side.
export function Module({
  title,
  module,
  slot,
  colour,
  children,
  helpParam,
  helpKey,
  tallLabels = false,
  grow = 0,
  style,
  dimmed = false,
}: {
  title: string;
  module: string;
  slot: Slot;
  colour: string;
  children: ReactNode;
  helpParam?: number;
  helpKey?: string;
  tallLabels?: boolean;
  grow?: number;
  style?: CSSProperties;
  dimmed?: boolean;
}) {
  const ui = useUiScale();
  return (
    <section
      data-module={`${slot}:${module}`}
      data-flow={`${slot}:${module}`}
      style={{
        display: "flex",
        flexDirection: "column",
        flex: `${grow} 0 auto`,
        minWidth: 0,
        background: Colours.panel,
        border: `1px solid ${Colours.panelEdge}`,
        borderRadius: 4,
        overflow: "hidden",
        opacity: dimmed ? 0.4 : 1,
        ...style,
      }}
    >
      <header
        style={{
          display: "flex",
          alignItems: "center",
          justifyContent: "space-between",
          gap: 4,
          height: ui.compact ? ui.px(12, 15) : ui.px(15, 19),
          padding: `0 ${ui.px(3, 5)}px 0 ${ui.px(6, 8)}px`,
          background: `linear-gradient(90deg, ${colour}, ${colour}cc)`,
          color: "#101417",
          flex: "0 0 auto",
        }}
      >
        <HelpLabel
          param={helpParam}
          helpKey={helpKey}
          style={{
            fontSize: ui.px(8.5, 10.5),
            fontWeight: 500,
            letterSpacing: "0.14em",
            whiteSpace: "nowrap",
            overflow: "hidden",
          }}
        >
          {title}
        </HelpLabel>
        <ModuleClipboardButtons module={module} slot={slot} />
      </header>
      <TallLabelContext.Provider value={tallLabels}>
        <div
          style={{
            flex: "1 1 auto",
            display: "flex",
            alignItems: "stretch",
            justifyContent: "space-evenly",
            gap: ui.px(1.5, 4),
            padding: ui.compact ? `1px ${ui.px(2.5, 5)}px 2px` : `${ui.px(2, 4)}px ${ui.px(2.5, 5)}px ${ui.px(3, 5)}px`,
            minHeight: 0,
          }}
        >
          {children}
        </div>
      </TallLabelContext.Provider>
    </section>
  );
}
