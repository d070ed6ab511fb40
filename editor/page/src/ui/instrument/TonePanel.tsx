import { EnumLabels } from "../../params/DisplayMeta";
import { ParamIndex as P, type Slot } from "../../params/ParamIndex";
import { enumIndex } from "../../params/ValueDisplay";
import { usePage, useSelected } from "../PageContext";
import { EnvelopeEditor } from "./EnvelopeEditor";
import { Knob } from "./Knob";
import { Module } from "./Module";
import { ModuleColour as C } from "./ModuleColours";
import { OptionGroup } from "./OptionGroup";
import { SlotContext } from "./ParamHooks";
import { RateControl } from "./RateControl";
import { Slider } from "./Slider";
import { useUiScale } from "./UiScale";
import { WaveIcon } from "./WaveIcons";

const waveOption = (size: number) => (_: number, label: string) => <WaveIcon name={label} height={size} />;

function EnvelopeModule({ slot, n }: { slot: Slot; n: 1 | 2 }) {
  const ui = useUiScale();
  const p =
    n === 1
      ? [P.Env1Attack, P.Env1Decay, P.Env1Sustain, P.Env1Release, P.Env1KeyFollow, P.Env1DynamicsOn]
      : [P.Env2Attack, P.Env2Decay, P.Env2Sustain, P.Env2Release, P.Env2KeyFollow, P.Env2DynamicsOn];
  return (
    <Module title={`ENV-${n}`} module={`env-${n}`} slot={slot} colour={C.envelope} grow={1}>
      <OptionGroup label={"DYNA-\nMICS"} param={p[5]} />
      <div style={{ display: "flex", flexDirection: "column", flex: "1 1 auto", gap: ui.px(2, 4), minWidth: 0 }}>
        <EnvelopeEditor
          attackParam={p[0]}
          decayParam={p[1]}
          sustainParam={p[2]}
          releaseParam={p[3]}
          colour={C.envelope}
        />
        <div style={{ display: "flex", justifyContent: "space-between" }}>
          <Knob label="A" param={p[0]} size={28} width={ui.px(31, 42)} labelLines={1} />
          <Knob label="D" param={p[1]} size={28} width={ui.px(31, 42)} labelLines={1} />
          <Knob label="S" param={p[2]} size={28} width={ui.px(31, 42)} labelLines={1} />
          <Knob label="R" param={p[3]} size={28} width={ui.px(31, 42)} labelLines={1} />
        </div>
      </div>
      <Slider label={"KEY\nFOLLOW"} param={p[4]} />
    </Module>
  );
}

function MixerModule({ slot }: { slot: Slot }) {
  return (
    <Module title="MIXER" module="mixer" slot={slot} colour={C.oscillator}>
      <Knob label="MIX 1/2" param={P.VCOMix} size={38} />
      <OptionGroup label="SYNC" param={P.VCOSync} testId="SYNC" />
    </Module>
  );
}

// One tone's thirteen modules, in two rows, editing the given slot.
export function TonePanel({
  slot,
  dimmed = false,
  hidden = false,
}: {
  slot: Slot;
  dimmed?: boolean;
  hidden?: boolean;
}) {
  const ui = useUiScale();
  const gap = ui.compact ? 3 : ui.px(4, 7);
  const icon = waveOption(ui.px(8, 10));
  return (
    <SlotContext.Provider value={slot}>
      <div
        data-tone-panel={slot}
        aria-hidden={hidden || undefined}
        style={{
          display: "flex",
          flexDirection: "column",
          gap,
          opacity: hidden ? 0 : dimmed ? 0.4 : 1,
          pointerEvents: hidden ? "none" : undefined,
          transition: "opacity 200ms",
          flex: "1 1 auto",
        }}
        // Hidden panels keep their place but take no focus.
        inert={hidden}
      >
        <div style={{ display: "flex", gap, flex: "1.25 1 0" }}>
          <Module title="LFO-1" module="lfo-1" slot={slot} colour={C.modulation} tallLabels>
            <RateControl
              label="RATE"
              scale="left"
              rateParam={P.LFO1Rate}
              syncOnParam={P.LFO1SyncOn}
              syncDivParam={P.LFO1SyncDiv}
              kind="slider"
            />
            <Slider label="DELAY" param={P.LFO1Delay} />
            <OptionGroup label={"WAVE\nFORM"} param={P.LFO1Wave} renderOption={icon} />
          </Module>
          <Module title="VCO MOD" module="vco-mod" slot={slot} colour={C.modulation}>
            <Slider label="LFO-1" param={P.VCOModLFOAmount} scale="left" />
            <Slider label="ENV-1" param={P.VCOModEnv1Amount} />
          </Module>
          <Module title="PWM" module="pwm" slot={slot} colour={C.modulation}>
            <Slider label="PW" param={P.PulseWidth} scale="left" />
            <Slider label="PWM" param={P.PWMAmount} />
            <OptionGroup label="SOURCE" param={P.PWMSource} />
            <OptionGroup label="POL" param={P.PWMPolarity} />
          </Module>
          <Module title="KEY FOLLOW" module="key-follow" slot={slot} colour={C.modulation}>
            <Slider label="KYBD" scale="left" param={P.VCOKeyFollow} />
            <OptionGroup label={"VCO\nSEL"} param={P.VCOKeyFollowSel} />
          </Module>
          <Module title="VCO-1" module="vco-1" slot={slot} colour={C.oscillator} grow={1}>
            <Slider label={"XMOD\nMAN"} scale="left" param={P.XModManual} />
            <Slider label={"XMOD\nENV"} param={P.XModEnv1Amount} />
            <OptionGroup label={"XMOD\nPOL"} param={P.XModPolarity} />
            <OptionGroup label="MOD" param={P.VCO1ModMode} />
            <OptionGroup label="RANGE" param={P.VCO1Range} />
            <OptionGroup label={"WAVE\nFORM"} param={P.VCO1Wave} renderOption={icon} />
          </Module>
          <Module title="VCO-2" module="vco-2" slot={slot} colour={C.oscillator} grow={1}>
            <OptionGroup label="MOD" param={P.VCO2ModMode} />
            <OptionGroup label="RANGE" param={P.VCO2Range} />
            <Knob label="TUNE" param={P.VCO2FineTune} size={38} />
            <OptionGroup label={"WAVE\nFORM"} param={P.VCO2Wave} renderOption={icon} />
          </Module>
          <MixerModule slot={slot} />
        </div>
        <div style={{ display: "flex", gap, flex: "1 1 0" }}>
          <Module title="HPF" module="hpf" slot={slot} colour={C.filter}>
            <Slider label="FREQ" param={P.HPFCutoff} scale="left" />
          </Module>
          <Module title="VCF" module="vcf" slot={slot} colour={C.filter} grow={1}>
            <Slider label="FREQ" param={P.VCFCutoff} scale="left" />
            <Slider label="RES" param={P.VCFResonance} />
            <OptionGroup label="ENV" param={P.VCFEnvSelect} testId="ENV SEL" />
            <OptionGroup label="POL" param={P.VCFEnvPolarity} />
            <Slider label="ENV" param={P.VCFEnvAmount} />
            <Slider label="LFO-1" param={P.VCFLFOAmount} />
            <Slider label={"KEY\nFOLLOW"} param={P.VCFKeyFollow} />
          </Module>
          <Module title="VCA" module="vca" slot={slot} colour={C.amplifier}>
            <Slider label={"ENV-2\nLEVEL"} scale="left" param={P.VCALevel} />
            <Slider label="LFO-1" param={P.VCALFOAmount} />
          </Module>
          <Module title="DYNAMICS" module="dynamics" slot={slot} colour={C.amplifier}>
            <Slider label="TIME" scale="left" param={P.DynamicsTime} />
            <Slider label="LEVEL" param={P.DynamicsLevel} />
            <OptionGroup label={"ENV\nRESET"} param={P.EGReset} />
          </Module>
          <EnvelopeModule slot={slot} n={1} />
          <EnvelopeModule slot={slot} n={2} />
        </div>
      </div>
    </SlotContext.Provider>
  );
}

// The key mode as the value number 0..3 (Whole, Split-2, Split-1, Dual).
export function useKeyModeIndex(): number {
  const { paramStore } = usePage();
  const v = useSelected(paramStore, (s) => s.values[P.KeyMode] ?? 0);
  return enumIndex(v, EnumLabels.keyMode.length);
}
