import { ParamIndex as P, type Slot } from "../params/ParamIndex";
import { enumIndex } from "../params/ValueDisplay";
import { BottomRow } from "./instrument/BottomRow";
import { BankBuilder } from "./library/BankBuilder";
import { FlowOverlay } from "./instrument/FlowOverlay";
import { LearnOverlay } from "./instrument/LearnOverlay";
import { ResizeGrip } from "./instrument/ResizeGrip";
import { KnobDefs } from "./instrument/Knob";
import { MasterSection, PatchSection } from "./instrument/PatchSection";
import { ToneBar } from "./instrument/ToneBar";
import { TonePanel } from "./instrument/TonePanel";
import { UiScaleContext, useUiScale, useWindowUiScale } from "./instrument/UiScale";
import { usePage, useSelected } from "./PageContext";
import { PageHeader } from "./PageHeader";
import { Colours, TextFont } from "./theme";

function PatchRow({ slot, withMaster }: { slot: Slot; withMaster: boolean }) {
  const ui = useUiScale();
  const gap = ui.compact ? 3 : ui.px(3, 6);
  return (
    <div data-patch-row={slot} style={{ display: "flex", gap, flex: "0 0 auto" }}>
      <PatchSection slot={slot} />
      {withMaster && (
        <>
          <div style={{ width: 1, background: Colours.panelEdge, margin: "4px 0" }} />
          <MasterSection />
        </>
      )}
    </div>
  );
}

// The instrument page: both tones, their patch sections and the master
// section, collapsed (one tone at a time) or expanded (both).
export function InstrumentPage() {
  const { paramStore, editorStore } = usePage();
  const initialized = useSelected(paramStore, (s) => s.isInitialized);
  const wholeMode = useSelected(paramStore, (s) => enumIndex(s.values[P.KeyMode] ?? 0, 4) === 0);
  const editTarget = useSelected(editorStore, (s) => s.editTarget);
  const renderedLower = useSelected(editorStore, (s) => s.renderedLower);
  const expanded = useSelected(editorStore, (s) => s.expandedTones);
  const upperHidden = useSelected(editorStore, (s) => s.upperHidden);
  const ui = useWindowUiScale(renderedLower);
  const gap = ui.compact ? 3 : ui.px(4, 7);
  const lowerShown = editTarget === "lowerTone";

  return (
    <UiScaleContext.Provider value={ui}>
      <KnobDefs />
      <div
        data-testid="instrument-page"
        data-view={renderedLower ? "expanded" : "collapsed"}
        style={{
          position: "fixed",
          inset: 0,
          display: "flex",
          flexDirection: "column",
          gap,
          padding: `0 ${ui.px(6, 10)}px ${ui.compact ? 2 : ui.px(6, 10)}px`,
          background: `linear-gradient(180deg, #3b474e 0%, ${Colours.page} 100%)`,
          color: Colours.text,
          fontFamily: TextFont,
          userSelect: "none",
          overflow: "auto",
        }}
      >
        <PageHeader height={ui.compact ? ui.px(16, 22) : ui.px(28, 36)} />
        {!initialized && (
          <div
            data-testid="schema-wait"
            style={{
              padding: 6,
              border: `1px dashed ${Colours.textDim}`,
              borderRadius: 4,
              color: Colours.textDim,
              fontSize: 12,
              textAlign: "center",
              flex: "0 0 auto",
            }}
          >
            waiting for parameter schema from host...
          </div>
        )}
        {renderedLower ? (
          <>
            <div
              style={{
                display: "flex",
                flexDirection: "column",
                gap,
                flex: "1 1 0",
                minHeight: 0,
                opacity: upperHidden ? 0 : 1,
                transition: "opacity 100ms",
              }}
            >
              <ToneBar />
              <TonePanel slot="upper" />
              <PatchRow slot="upper" withMaster={false} />
            </div>
            <div
              style={{
                display: "flex",
                flexDirection: "column",
                gap,
                flex: "1 1 0",
                minHeight: 0,
                opacity: expanded ? 1 : 0,
                transition: "opacity 200ms",
              }}
            >
              <div style={{ opacity: wholeMode ? 0.4 : 1 }}>
                <ToneBar lowerOnly />
              </div>
              <TonePanel slot="lower" dimmed={wholeMode} />
              <PatchRow slot="lower" withMaster />
            </div>
          </>
        ) : (
          <>
            <ToneBar />
            <div
              style={{
                display: "grid",
                flex: "1 1 0",
                minHeight: 0,
                opacity: upperHidden ? 0 : 1,
                transition: "opacity 100ms",
              }}
            >
              <div
                style={{
                  gridArea: "1 / 1",
                  display: "flex",
                  minHeight: 0,
                  pointerEvents: lowerShown ? "none" : undefined,
                }}
              >
                <TonePanel slot="upper" hidden={lowerShown} />
              </div>
              <div
                style={{
                  gridArea: "1 / 1",
                  display: "flex",
                  minHeight: 0,
                  pointerEvents: lowerShown ? undefined : "none",
                }}
              >
                <TonePanel slot="lower" hidden={!lowerShown} dimmed={wholeMode} />
              </div>
            </div>
            <PatchRow slot={lowerShown ? "lower" : "upper"} withMaster />
          </>
        )}
        <BottomRow />
      </div>
      <FlowOverlay />
      <LearnOverlay />
      <ResizeGrip />
      <BankBuilder />
    </UiScaleContext.Provider>
  );
}
