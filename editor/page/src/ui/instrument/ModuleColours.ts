// Strip colours of the module groups.
export const ModuleColour = {
  modulation: "#5fd3c6",
  oscillator: "#ffb05c",
  filter: "#6fb8ff",
  amplifier: "#c3a6ff",
  envelope: "#8fd48a",
  patch: "#e8d36a",
  master: "#c9d2d8",
};
