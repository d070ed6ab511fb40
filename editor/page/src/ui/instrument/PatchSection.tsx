import { EnumLabels, KeyModeDisplayOrder } from "../../params/DisplayMeta";
import { ParamIndex as P, type Slot } from "../../params/ParamIndex";
import { enumIndex } from "../../params/ValueDisplay";
import { usePage, useSelected } from "../PageContext";
import { Knob } from "./Knob";
import { Module } from "./Module";
import { ModuleColour as C } from "./ModuleColours";
import { OptionGroup } from "./OptionGroup";
import { SlotContext, useParamControl } from "./ParamHooks";
import { RateControl } from "./RateControl";
import { useKeyModeIndex } from "./TonePanel";
import { useUiScale } from "./UiScale";

const KeyMode = { Whole: 0, Split1: 2 } as const;

// A layer's patch section: octave shift, assign mode, glide, pitch bend and
// the after-touch modulation.
export function PatchSection({ slot }: { slot: Slot }) {
  return (
    <SlotContext.Provider value={slot}>
      <Module title="OCT SHIFT" module="oct-shift" slot={slot} colour={C.patch}>
        <OptionGroup label="SHIFT" param={P.OctaveShift} />
      </Module>
      <Module title="ASSIGN MODE" module="assign-mode" slot={slot} colour={C.patch} grow={1}>
        <OptionGroup label="ASSIGN" param={P.AssignMode} />
        <AssignDetune />
        <OptionGroup label="HOLD" param={P.HoldMode} />
      </Module>
      <Module title="GLIDE" module="glide" slot={slot} colour={C.patch}>
        <Knob label="TIME" param={P.PortamentoTime} size={38} />
      </Module>
      <Module title="PITCH BEND" module="pitch-bend" slot={slot} colour={C.patch} grow={1}>
        <Knob label="SENS" param={P.BendRange} size={38} />
        <OptionGroup label="VCO-1" param={P.VCO1BendMode} />
        <OptionGroup label="VCO-2" param={P.VCO2BendMode} />
      </Module>
      <Module title="MOD & AFTER TOUCH" module="after-touch" slot={slot} colour={C.patch} grow={1} tallLabels>
        <Knob label="SENS" param={P.AftertouchSensitivity} size={38} />
        <OptionGroup label="SELECT" param={P.LFO2Mode} />
        <Lfo2Rate />
      </Module>
    </SlotContext.Provider>
  );
}

// Dimmed while SELECT is VCF: LFO-2 then has nothing to move.
function Lfo2Rate() {
  const lfo2Mode = useParamControl(P.LFO2Mode);
  return (
    <RateControl
      label={"LFO-2\nRATE"}
      rateParam={P.LFO2Rate}
      syncOnParam={P.LFO2SyncOn}
      syncDivParam={P.LFO2SyncDiv}
      kind="knob"
      dimmed={enumIndex(lfo2Mode.value, 2) === 1}
    />
  );
}

function AssignDetune() {
  const assign = useParamControl(P.AssignMode);
  const mode = enumIndex(assign.value, EnumLabels.assignMode.length);
  // Solo and Poly-1 stack no voices.
  return <Knob label={"UNISON\nDETUNE"} param={P.UnisonDetune} size={38} dimmed={mode === 0 || mode === 3} />;
}

// The global section: master tune and dynamics, stereo, key mode, balance.
export function MasterSection() {
  const ui = useUiScale();
  const { uiPrefsStore } = usePage();
  const keyMode = useKeyModeIndex();
  const lowerFirst = useSelected(uiPrefsStore, (s) => s.toneTabOrder[0] === "lower");
  return (
    <>
      <Module title="MASTER" module="master" slot="upper" colour={C.master} grow={1}>
        <Knob label="TUNE" param={P.MasterTune} size={38} global />
        <Knob label={"DYN\nSENS"} param={P.MasterDynamicsSens} size={38} global />
        <OptionGroup label="STEREO" param={P.StereoMode} global />
      </Module>
      <Module title="KEY MODE" module="key-mode" slot="upper" colour={C.master} grow={1}>
        <OptionGroup label="MODE" param={P.KeyMode} order={KeyModeDisplayOrder} global />
        <Knob label={"SPLIT\nPOINT"} param={P.SplitPoint} size={38} global dimmed={keyMode !== KeyMode.Split1} />
      </Module>
      <Module title="BALANCE" module="balance" slot="upper" colour={C.master}>
        <Knob
          label={lowerFirst ? "LOWER / UPPER" : "UPPER / LOWER"}
          param={P.Balance}
          helpParam={P.Balance}
          size={40}
          global
          inverted={!lowerFirst}
          dimmed={keyMode === KeyMode.Whole}
          width={ui.px(80, 104)}
        />
      </Module>
    </>
  );
}
