// Asks the plug-in for the whole initial state until the parameter schema has
// arrived: a first check 1500 ms after start, then every 500 ms, at most 40
// requests. The plug-in normally sends that state unasked after the page has
// loaded, so usually no request is needed at all.
export const InitFirstCheckMs = 1500;
export const InitRetryMs = 500;
export const InitMaxRequests = 40;
export const InitGaveUpText = "[main] schema handshake gave up after retries; UI may stay uninitialized";

export interface InitHandshakeDeps {
  isInitialized(): boolean;
  requestInit(): void;
  log: Pick<Console, "warn">;
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

// Returns a function that stops the handshake.
export function armInitHandshake(deps: InitHandshakeDeps): () => void {
  const setTimer = deps.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
  const clearTimer = deps.clearTimer ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
  let requests = 0;
  let timer: unknown = null;

  const check = () => {
    timer = null;
    if (deps.isInitialized()) return;
    if (requests >= InitMaxRequests) {
      deps.log.warn(InitGaveUpText);
      return;
    }
    deps.requestInit();
    requests++;
    timer = setTimer(check, InitRetryMs);
  };

  timer = setTimer(check, InitFirstCheckMs);
  return () => {
    if (timer !== null) clearTimer(timer);
    timer = null;
  };
}
