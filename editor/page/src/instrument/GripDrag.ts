// The editor-size requests of the resize grip. Sizes are logical (CSS)
// pixels and follow the plug-in's limits; the plug-in clamps again.

export const EditorSize = {
  defaultWidth: 1180,
  defaultHeight: 760,
  minWidth: 910,
  minHeight: 650,
  minHeightExpanded: 1000,
  maxWidth: 100000,
  maxHeight: 100000,
} as const;

export type Size = readonly [number, number];

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

// The start size moved by the pointer's travel, within the limits (the
// minimum height is taller while the tones are expanded).
export function gripDragSize(start: Size, dx: number, dy: number, expanded: boolean): [number, number] {
  const minHeight = expanded ? EditorSize.minHeightExpanded : EditorSize.minHeight;
  return [
    clamp(start[0] + dx, EditorSize.minWidth, EditorSize.maxWidth),
    clamp(start[1] + dy, minHeight, EditorSize.maxHeight),
  ];
}

export interface FrameScheduler {
  request(run: () => void): number;
  cancel(handle: number): void;
}

// One drag of the grip: the newest size goes out at most once per animation
// frame, and once more on release when it differs from the last one sent.
export class GripDrag {
  private pending: [number, number];
  private sent: [number, number];
  private frame = 0;

  constructor(
    private readonly startPoint: readonly [number, number],
    private readonly startSize: Size,
    private readonly send: (width: number, height: number) => void,
    private readonly frames: FrameScheduler,
  ) {
    this.pending = [startSize[0], startSize[1]];
    this.sent = [startSize[0], startSize[1]];
  }

  move(point: readonly [number, number], expanded: boolean): void {
    this.pending = gripDragSize(this.startSize, point[0] - this.startPoint[0], point[1] - this.startPoint[1], expanded);
    if (!this.frame) this.frame = this.frames.request(() => this.flush());
  }

  // Pointer up or cancel.
  end(): void {
    if (this.frame) this.frames.cancel(this.frame);
    this.flush();
  }

  private flush(): void {
    this.frame = 0;
    if (this.pending[0] === this.sent[0] && this.pending[1] === this.sent[1]) return;
    this.sent = this.pending;
    this.send(this.pending[0], this.pending[1]);
  }
}
