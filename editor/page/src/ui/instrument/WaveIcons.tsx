// Small drawings of the wave forms, in place of their names.
const paths: Record<string, string> = {
  Triangle: "M1 9 L5 2 L9 9 L13 2 L15 5",
  Sawtooth: "M1 9 L7 2 L7 9 L13 2 L13 9",
  "Saw Up": "M1 9 L7 2 L7 9 L13 2 L13 9",
  "Saw Down": "M1 2 L7 9 L7 2 L13 9 L13 2",
  Pulse: "M1 9 L1 2 L4 2 L4 9 L9 9 L9 2 L12 2 L12 9 L15 9",
  Square: "M1 9 L1 2 L5 2 L5 9 L9 9 L9 2 L13 2 L13 9",
  Random: "M1 6 L3 6 L3 2 L6 2 L6 8 L9 8 L9 4 L12 4 L12 9 L15 9",
  Noise: "M1 6 L2 3 L3 8 L4 4 L5 7 L6 2 L7 9 L8 5 L9 7 L10 3 L11 8 L12 4 L13 6 L14 3 L15 7",
};

export function WaveIcon({ name, height = 10 }: { name: string; height?: number }) {
  const d = paths[name];
  if (!d) return <>{name}</>;
  return (
    <svg
      width={(height * 16) / 11}
      height={height}
      viewBox="0 0 16 11"
      role="img"
      aria-label={name}
      style={{ display: "block" }}
    >
      <path d={d} fill="none" stroke="currentColor" strokeWidth={1.4} strokeLinejoin="round" strokeLinecap="round" />
    </svg>
  );
}
