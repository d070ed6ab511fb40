// The held peak of one meter channel: replaced by a higher level, or by any
// level once it is older than the hold time.
export const PeakHoldMs = 2000;

export interface PeakHold {
  db: number;
  at: number;
}

export function updatePeakHold(hold: PeakHold | null, db: number, now: number): PeakHold {
  if (!hold || db > hold.db || now - hold.at > PeakHoldMs) return { db, at: now };
  return hold;
}

// Meter scale: -30 dB at the bottom, 0 dB at the top, linear in dB.
export const MeterFloorDb = -30;
export function meterFraction(db: number): number {
  const clamped = Math.min(0, Math.max(MeterFloorDb, Number.isFinite(db) ? db : MeterFloorDb));
  return (clamped - MeterFloorDb) / -MeterFloorDb;
}
