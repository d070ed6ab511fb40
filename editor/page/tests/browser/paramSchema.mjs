// The plug-in's parameter description (message -1) as the core declares it:
// names, kinds, ranges and defaults of the 378 parameters. Used by the fake
// host of the browser checks.
const e = (name, count, def = 0) => ({ name, type: "enum", min: 0, max: count - 1, default: def });
const f = (name, min, max, def) => ({ name, type: "float", min, max, default: def });

const patch = [
  e("Octave Shift", 5, 2),
  e("Assign Mode", 5, 3),
  f("Unison Detune", 0, 1, 0),
  e("Hold", 3, 0),
  f("Portamento", 0, 2645, 0),
  f("Bend Range", 0, 12.5, 2),
  e("VCO1 Bend", 3, 1),
  e("VCO2 Bend", 3, 1),
  f("AT Sens", 0, 1, 0),
  f("LFO2 Rate", 0.016, 16, 1),
  e("AT Mode", 2, 0),
];
const tone = [
  e("Reserved", 2), f("VCO Key Follow", 0, 1, 1), e("VCO Key Follow Sel", 3, 1), e("VCO1 Mod", 3, 0),
  e("VCO1 Range", 5, 2), e("VCO1 Wave", 4, 1), e("VCO2 Mod", 3, 0), e("VCO2 Range", 7, 3), e("VCO2 Wave", 4, 1),
  f("VCO2 Fine", -50, 50, 0), f("VCO Mix", 0, 1, 0.5), f("HPF Cutoff", 20, 1550, 30), f("VCF Cutoff", 5, 30000, 4000),
  f("VCF Resonance", 0, 1, 0.1), e("VCF Env Select", 2), e("VCF Env Polarity", 2), f("VCF Env Amount", 0, 9.1168, 0),
  f("VCF LFO Amount", 0, 5.73, 0), f("VCF Key Follow", 0, 1, 0), f("VCA Level", 0, 1, 1), f("VCA LFO Amount", 0, 1, 0),
  f("ENV1 Attack", 2, 20352.1, 10), f("ENV1 Decay", 0.1, 10000, 200), f("ENV1 Sustain", 0, 1, 0.7),
  f("ENV1 Release", 0.1, 10000, 300), f("ENV1 Key Follow", 0, 1, 0), e("ENV1 Dynamics", 2),
  f("ENV2 Attack", 2, 20352.1, 10), f("ENV2 Decay", 0.1, 20000, 200), f("ENV2 Sustain", 0, 1, 0.7),
  f("ENV2 Release", 0.1, 20000, 300), f("ENV2 Key Follow", 0, 1, 0), e("ENV2 Dynamics", 2),
  f("LFO Rate", 0.02, 65.11, 5), e("LFO Wave", 5), f("LFO Delay", 0, 3955, 0), f("VCO Mod LFO", 0, 61, 0),
  f("VCO Mod ENV1", 0, 24.06, 0), f("Pulse Width", 0, 50, 50), f("PWM Amount", 0, 1, 0), e("PWM Source", 3, 1),
  e("PWM Polarity", 2), f("Cross Mod", 0, 1, 0), f("Cross Mod ENV1", 0, 1, 0), e("Cross Mod Polarity", 2),
  e("VCO Sync", 3), f("Dynamics Time", 0, 1, 0), f("Dynamics Level", 0, 1, 0.7), e("ENV Reset", 2),
]; // prettier-ignore

export function paramSchema() {
  const p = [];
  p[0] = f("Master", -30, 0, -12);
  p[1] = f("Tune", -100, 100, 0);
  p[2] = f("Dynamics Sens", 0, 1, 1);
  p[3] = e("Key Mode", 4, 0);
  p[4] = f("Split Point", 21, 108, 60);
  p[5] = f("Balance", 0, 1, 0.5);
  patch.forEach((d, k) => {
    p[6 + k] = d;
    p[170 + k] = { ...d, name: `Lower ${d.name}` };
  });
  tone.forEach((d, k) => {
    p[17 + k] = { ...d, name: `Upper ${d.name}` };
    p[66 + k] = { ...d, name: `Lower ${d.name}` };
  });
  p[115] = e("Oversampling", 3);
  p[116] = e("Polyphony", 5);
  for (let n = 0; n < 5; n++) {
    p[117 + 9 * n] = e(`FX ${n + 1} Type`, 16);
    for (let k = 0; k < 8; k++) p[118 + 9 * n + k] = f(`FX ${n + 1} P${k}`, 0, 1, 0);
    p[163 + n] = e(`FX ${n + 1} Bypass`, 2);
  }
  p[162] = e("FX Chain Lock", 2);
  p[168] = f("Patch Volume", -12, 12, 0);
  p[169] = e("Stereo", 2);
  p[181] = e("Upper LFO Sync", 2);
  p[182] = e("Upper LFO Sync Div", 22, 8);
  p[183] = e("Lower LFO Sync", 2);
  p[184] = e("Lower LFO Sync Div", 22, 8);
  p[185] = e("LFO2 Sync", 2);
  p[186] = e("LFO2 Sync Div", 22, 8);
  p[187] = e("Lower LFO2 Sync", 2);
  p[188] = e("Lower LFO2 Sync Div", 22, 8);
  for (let i = 0; i < 189; i++) p[189 + i] = f(`CC Map: ${p[i].name}`, -1, 127, -1);
  return p.map((d, id) => ({ id, ...d, display_type: 0, rate: "control" }));
}
