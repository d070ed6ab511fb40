import { useState } from "react";
import Menu from "@mui/material/Menu";
import MenuItem from "@mui/material/MenuItem";
import { CtrlTag } from "../../host/MsgTag";
import { modWheelMidi, pitchBendMidi, volumeMidi } from "../../host/ShortMidi";
import { ParamIndex as P } from "../../params/ParamIndex";
import { enumIndex } from "../../params/ValueDisplay";
import { EnumLabels } from "../../params/DisplayMeta";
import { useLearnTarget } from "../LearnTarget";
import { usePage, useSelected } from "../PageContext";
import { Colours, ReadoutFont } from "../theme";
import { HelpLabel } from "./HelpLabel";
import { useLang, useText } from "./Lang";
import { MidiPortMenu } from "./MidiPortMenu";
import { SysexMenus } from "../library/SysexMenus";
import { OutputMeter } from "./OutputMeter";
import { useParamControl } from "./ParamHooks";
import { PerformanceWheel } from "./PerformanceWheel";
import { SliderControl } from "./Slider";
import { EffectRack } from "../effects/EffectRack";
import { useUiScale } from "./UiScale";

export const OnlineManualPage = "https://ondrel.com/manual";

function Panel({ children, style, flow }: { children: React.ReactNode; style?: React.CSSProperties; flow?: string }) {
  return (
    <div
      data-flow={flow}
      style={{
        background: Colours.panel,
        border: `1px solid ${Colours.panelEdge}`,
        borderRadius: 4,
        padding: "4px 6px",
        display: "flex",
        flexDirection: "column",
        gap: 3,
        minWidth: 0,
        ...style,
      }}
    >
      {children}
    </div>
  );
}

const Caption = ({
  children,
  helpParam,
  helpKey,
  size,
}: {
  children: string;
  helpParam?: number;
  helpKey?: string;
  size: number;
}) => (
  <HelpLabel
    param={helpParam}
    helpKey={helpKey}
    style={{ fontSize: size, letterSpacing: "0.14em", color: Colours.textDim, whiteSpace: "nowrap" }}
  >
    {children}
  </HelpLabel>
);

// Option buttons in a row (oversampling, polyphony): a click on another
// value sends begin, set, end.
function OptionButtons({ param, label }: { param: number; label: string }) {
  const ui = useUiScale();
  const control = useParamControl(param, { global: true });
  const labels = param === P.GlobalOversampling ? EnumLabels.oversampling : EnumLabels.polyphony;
  const current = enumIndex(control.value, labels.length);
  const enabled = control.meta !== undefined;
  const learnRef = useLearnTarget(param);
  return (
    <div
      ref={learnRef}
      data-control={label}
      style={{ display: "flex", flexDirection: "column", gap: 2, opacity: enabled ? 1 : 0.4 }}
    >
      <Caption helpParam={param} size={ui.px(8, 9.5)}>
        {label}
      </Caption>
      <div role="radiogroup" aria-label={label} data-param={param} style={{ display: "flex", gap: 2 }}>
        {labels.map((text, k) => (
          <button
            key={text}
            type="button"
            role="radio"
            aria-checked={k === current}
            disabled={!enabled}
            onClick={() => k !== current && control.commit(k / (labels.length - 1))}
            style={{
              flex: "1 1 0",
              minWidth: 0,
              font: `${ui.px(8.5, 10)}px ${ReadoutFont}`,
              padding: `${ui.px(1.5, 2.5)}px 0`,
              borderRadius: 3,
              cursor: "pointer",
              border: `1px solid ${k === current ? "rgba(64,196,255,0.6)" : "rgba(255,255,255,0.1)"}`,
              background: k === current ? "rgba(64,196,255,0.18)" : "rgba(255,255,255,0.04)",
              color: k === current ? Colours.text : Colours.textDim,
            }}
          >
            {text}
          </button>
        ))}
      </div>
    </div>
  );
}

export function HintHelpPanel() {
  const ui = useUiScale();
  const { uiPrefsStore, bridge } = usePage();
  const lang = useLang();
  const t = useText();
  const overlay = useSelected(uiPrefsStore, (s) => s.flowOverlayEnabled);
  const [menu, setMenu] = useState<HTMLElement | null>(null);
  const small = ui.px(8.5, 10);
  const button = (active: boolean): React.CSSProperties => ({
    font: `${small}px ${ReadoutFont}`,
    padding: `${ui.px(1.5, 2.5)}px ${ui.px(5, 7)}px`,
    borderRadius: 3,
    cursor: "pointer",
    border: `1px solid ${active ? "rgba(64,196,255,0.6)" : "rgba(255,255,255,0.12)"}`,
    background: active ? "rgba(64,196,255,0.18)" : "rgba(255,255,255,0.04)",
    color: active ? Colours.text : Colours.textDim,
  });
  return (
    <div style={{ display: "flex", gap: ui.px(6, 10) }}>
      <div data-control="HINT" style={{ display: "flex", flexDirection: "column", gap: 2 }}>
        <Caption helpKey="hintLanguage" size={ui.px(8, 9.5)}>
          HINT
        </Caption>
        <div style={{ display: "flex", gap: 2 }}>
          <button
            type="button"
            data-lang="en"
            style={button(lang === "en")}
            onClick={() => uiPrefsStore.getState().setLang("en")}
          >
            Eng
          </button>
          <button
            type="button"
            data-lang="ja"
            style={button(lang === "ja")}
            onClick={() => uiPrefsStore.getState().setLang("ja")}
          >
            Jp
          </button>
        </div>
      </div>
      <div data-control="HELP" style={{ display: "flex", flexDirection: "column", gap: 2 }}>
        <Caption size={ui.px(8, 9.5)}>HELP</Caption>
        <div style={{ display: "flex", gap: 2 }}>
          <button
            type="button"
            title={overlay ? t("flowOverlayToggleOn") : t("flowOverlayToggleOff")}
            aria-pressed={overlay}
            style={button(overlay)}
            onClick={() => uiPrefsStore.getState().setFlowOverlayEnabled(!overlay)}
          >
            FLOW
          </button>
          <button
            type="button"
            title={t("manualTooltip")}
            style={button(false)}
            onClick={(e) => setMenu(e.currentTarget)}
          >
            ?
          </button>
        </div>
        <Menu anchorEl={menu} open={menu !== null} onClose={() => setMenu(null)}>
          <MenuItem
            dense
            onClick={() => {
              setMenu(null);
              bridge.openUrl(`${OnlineManualPage}?lang=${lang}`);
            }}
          >
            {t("manualOnline")}
          </MenuItem>
          <MenuItem
            dense
            onClick={() => {
              setMenu(null);
              bridge.openManualPdf(lang);
            }}
          >
            {t("manualPdf")}
          </MenuItem>
        </Menu>
      </div>
    </div>
  );
}

export function MasterVolume({ height }: { height: number }) {
  const ui = useUiScale();
  const control = useParamControl(P.MasterVolume, { global: true });
  const readout = control.meta ? { value: `${control.readout.value} ${control.readout.unit}`, unit: "" } : undefined;
  return (
    <div style={{ display: "flex", flexDirection: "column", height }}>
      <SliderControl
        label="VOLUME"
        control={control}
        readout={readout}
        colour="#f4f6f7"
        marks={[
          { label: "0", at: 0 },
          { label: "-6", at: 0.2 },
          { label: "-12", at: 0.4 },
          { label: "-18", at: 0.6 },
          { label: "-24", at: 0.8 },
        ]}
        columnWidth={ui.px(52, 64)}
        labelLines={1}
      />
    </div>
  );
}

// The bottom row: performance wheels, effect chain, settings, help and
// language, master volume and the output meter.
export function BottomRow() {
  const ui = useUiScale();
  const height = ui.compact ? ui.px(102, 118) : ui.px(104, 132);
  return (
    <div data-testid="bottom-row" style={{ display: "flex", gap: ui.px(4, 7), height, flex: "0 0 auto" }}>
      <Panel style={{ flexDirection: "row", alignItems: "flex-start", gap: ui.px(2, 4) }}>
        <PerformanceWheel
          label="BEND"
          ctrlTag={CtrlTag.PitchBend}
          defaultValue={0.5}
          steps={[64 / 16383, 8 / 16383]}
          toMidi={pitchBendMidi}
          springBack
        />
        <PerformanceWheel
          label="MOD"
          ctrlTag={CtrlTag.ModWheel}
          defaultValue={0}
          steps={[2 / 127, 1 / 127]}
          toMidi={modWheelMidi}
        />
        <PerformanceWheel
          label="VOL"
          ctrlTag={CtrlTag.PerfVolume}
          defaultValue={1}
          steps={[2 / 127, 1 / 127]}
          toMidi={volumeMidi}
        />
      </Panel>
      <Panel style={{ flex: "1 1 auto" }} flow="effects-slot-1">
        <EffectRack inInstrument />
      </Panel>
      <Panel style={{ flexDirection: "row", gap: ui.px(8, 12), flex: "0 0 auto", alignItems: "flex-start" }}>
        <div style={{ display: "flex", flexDirection: "column", gap: ui.px(4, 7), width: ui.px(150, 186) }}>
          <OptionButtons param={P.GlobalOversampling} label="OVERSAMPLING" />
          <OptionButtons param={P.GlobalPolyphony} label="POLYPHONY" />
        </div>
        <div style={{ display: "flex", flexDirection: "column", gap: ui.px(4, 7) }}>
          <div data-control="SYSEX" style={{ display: "flex", flexDirection: "column", gap: 2 }}>
            <div style={{ display: "flex", alignItems: "center", gap: 4 }}>
              <Caption helpKey="sysex" size={ui.px(8, 9.5)}>
                SYSEX
              </Caption>
              <span
                style={{
                  font: `${ui.px(8.5, 10)}px ${ReadoutFont}`,
                  color: Colours.textDim,
                  marginLeft: ui.px(2, 4),
                }}
              >
                MKS-80
              </span>
              <MidiPortMenu />
            </div>
            <div style={{ display: "flex", alignItems: "center", gap: ui.px(2, 3) }}>
              <SysexMenus />
            </div>
          </div>
          <HintHelpPanel />
        </div>
      </Panel>
      <Panel style={{ flexDirection: "row", alignItems: "stretch", gap: 4, flex: "0 0 auto" }}>
        <MasterVolume height={height - 10} />
        <div
          style={{ display: "flex", alignItems: "flex-end", paddingBottom: ui.px(18, 24), paddingTop: ui.px(22, 28) }}
        >
          <OutputMeter height={height - 10 - ui.px(40, 52)} />
        </div>
      </Panel>
    </div>
  );
}
