// Timing of the topology view's background work: the balance re-read after "done" events and
// the order of the writes of its snapshot.
export interface Timers {
  setTimeout: (run: () => void, ms: number) => unknown;
  clearTimeout: (handle: unknown) => void;
}

const browserTimers: Timers = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export const BALANCE_REFRESH_DELAY_MS = 250;

/**
 * Runs `run` once, `delayMs` after the first request; requests while that timer is pending are
 * absorbed by it. `cancel` drops a pending run (the page was left).
 */
export function createDelayedRun(run: () => void, delayMs = BALANCE_REFRESH_DELAY_MS, timers: Timers = browserTimers) {
  let pending: unknown = null;
  return {
    schedule(): void {
      if (pending !== null) return;
      pending = timers.setTimeout(() => {
        pending = null;
        run();
      }, delayMs);
    },
    cancel(): void {
      if (pending === null) return;
      timers.clearTimeout(pending);
      pending = null;
    },
  };
}

/**
 * Sends values one at a time, latest wins: while a write is under way only the newest value
 * waits, and it goes out once the write ends, failed or not. The back end runs commands
 * concurrently, so writes sent side by side could land in any order and an older arrangement
 * could overwrite a newer one. A write that finds the writer idle starts when `defer` runs it;
 * values written until then are one write of the newest.
 */
export function latestWinsWriter<T>(send: (value: T) => Promise<unknown>, defer: (run: () => void) => void = (run) => run()) {
  let busy = false;
  let waiting: { value: T } | null = null;
  const drain = async () => {
    while (waiting !== null) {
      const { value } = waiting;
      waiting = null;
      try {
        await send(value);
      } catch {
        // Not reported: the next change writes the whole value again.
      }
    }
    busy = false;
  };
  return {
    write(value: T): void {
      waiting = { value };
      if (busy) return;
      busy = true;
      defer(() => void drain());
    },
  };
}
