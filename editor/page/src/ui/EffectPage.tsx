import { useMemo } from "react";
import { EffectRack } from "./effects/EffectRack";
import { HelpLabel } from "./instrument/HelpLabel";
import { KnobDefs } from "./instrument/Knob";
import { useLang } from "./instrument/Lang";
import { MasterVolume } from "./instrument/BottomRow";
import { OutputMeter } from "./instrument/OutputMeter";
import { UiScaleContext, makeUiScale } from "./instrument/UiScale";
import { usePage } from "./PageContext";
import { PageHeader } from "./PageHeader";
import { Colours, ReadoutFont, TextFont } from "./theme";

const HeaderPx = 28;
const BodyPx = 200 - HeaderPx - 8;

const panel: React.CSSProperties = {
  background: Colours.panel,
  border: `1px solid ${Colours.panelEdge}`,
  borderRadius: 4,
  padding: "4px 6px",
  display: "flex",
  boxSizing: "border-box",
  minWidth: 0,
};

// The help-text language, as a vertical pair of buttons.
function HintSwitch() {
  const { uiPrefsStore } = usePage();
  const lang = useLang();
  const button = (active: boolean): React.CSSProperties => ({
    font: `10px ${ReadoutFont}`,
    width: 30,
    padding: "2px 0",
    borderRadius: 3,
    cursor: "pointer",
    border: `1px solid ${active ? "rgba(64,196,255,0.6)" : "rgba(255,255,255,0.12)"}`,
    background: active ? "rgba(64,196,255,0.18)" : "rgba(255,255,255,0.04)",
    color: active ? Colours.text : Colours.textDim,
  });
  return (
    <div data-control="HINT" style={{ ...panel, flexDirection: "column", alignItems: "center", gap: 4 }}>
      <HelpLabel helpKey="hintLanguage" style={{ fontSize: 9, letterSpacing: "0.14em", color: Colours.textDim }}>
        HINT
      </HelpLabel>
      {(["en", "ja"] as const).map((l) => (
        <button
          key={l}
          type="button"
          data-lang={l}
          style={button(lang === l)}
          onClick={() => uiPrefsStore.getState().setLang(l)}
        >
          {l === "en" ? "Eng" : "Jp"}
        </button>
      ))}
    </div>
  );
}

// The effect edition's page: a fixed 900 x 200 window with the effect chain,
// the help language, the master volume and the output meter.
export function EffectPage() {
  const ui = useMemo(() => makeUiScale(1), []);
  return (
    <UiScaleContext.Provider value={ui}>
      <KnobDefs />
      <div
        data-testid="effect-page"
        style={{
          position: "fixed",
          inset: 0,
          display: "flex",
          flexDirection: "column",
          padding: "0 6px 6px",
          gap: 2,
          background: `linear-gradient(180deg, #3b474e 0%, ${Colours.page} 100%)`,
          color: Colours.text,
          fontFamily: TextFont,
          userSelect: "none",
          overflow: "hidden",
        }}
      >
        <PageHeader height={HeaderPx} effectEdition />
        <div data-testid="effect-body" style={{ display: "flex", gap: 5, height: BodyPx, flex: "0 0 auto" }}>
          <div style={{ ...panel, flex: "1 1 auto" }}>
            <EffectRack inInstrument={false} />
          </div>
          <HintSwitch />
          <div style={{ ...panel, flexDirection: "row", alignItems: "stretch", gap: 4, flex: "0 0 auto" }}>
            <MasterVolume height={BodyPx - 10} />
            <div style={{ display: "flex", alignItems: "flex-end", paddingBottom: 24, paddingTop: 28 }}>
              <OutputMeter height={BodyPx - 10 - 52} />
            </div>
          </div>
        </div>
      </div>
    </UiScaleContext.Provider>
  );
}
