import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { armInitHandshake, InitGaveUpText } from "../../src/host/InitHandshake";

describe("the initial-state handshake", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function arm(initializedAfterRequests = Infinity) {
    const state = { requests: 0 };
    const log = { warn: vi.fn() };
    armInitHandshake({
      isInitialized: () => state.requests >= initializedAfterRequests,
      requestInit: () => state.requests++,
      log,
    });
    return { state, log };
  }

  it("asks nothing when the state arrived within the first 1500 ms", () => {
    const { state, log } = arm(0);
    vi.advanceTimersByTime(60_000);
    expect(state.requests).toBe(0);
    expect(log.warn).not.toHaveBeenCalled();
  });

  it("asks first at 1500 ms, then every 500 ms until the schema arrives", () => {
    const { state, log } = arm(3);
    vi.advanceTimersByTime(1499);
    expect(state.requests).toBe(0);
    vi.advanceTimersByTime(1);
    expect(state.requests).toBe(1);
    vi.advanceTimersByTime(500);
    expect(state.requests).toBe(2);
    vi.advanceTimersByTime(60_000);
    expect(state.requests).toBe(3);
    expect(log.warn).not.toHaveBeenCalled();
  });

  it("gives up after 40 requests with its console message", () => {
    const { state, log } = arm();
    vi.advanceTimersByTime(1500 + 39 * 500);
    expect(state.requests).toBe(40);
    expect(log.warn).not.toHaveBeenCalled();
    vi.advanceTimersByTime(500);
    expect(log.warn).toHaveBeenCalledExactlyOnceWith(InitGaveUpText);
    vi.advanceTimersByTime(600_000);
    expect(state.requests).toBe(40);
    expect(log.warn).toHaveBeenCalledTimes(1);
    expect(InitGaveUpText).toBe("[main] schema handshake gave up after retries; UI may stay uninitialized");
  });
});
