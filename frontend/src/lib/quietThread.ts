// The web view has no idle callback: the thread counts as quiet once timers asked for every
// TICK_MS have come on time (within LATE_MS) for QUIET_MS in a row, and no page's first load was
// under way meanwhile. A first load's steps can each be short (a grid made a step a frame) while
// the page is still drawing what the user asked for: work nobody asked for waits for its end.
// Works that come due at once run a tick apart: the collection after a page is left and the
// topology's index of its edges both wait for the end of its load, and run in one task they made
// one long frame.
const TICK_MS = 100;
const LATE_MS = 50;
const QUIET_MS = 1000;

/** Runs `run` at the next quiet moment; answers a function that drops a run still waiting. */
export type WhenQuiet = (run: () => void) => () => void;

let firstLoads = 0;
// When the last work that waited for a quiet moment was run.
let lastRun = -Infinity;

/** Marks a page's first load as under way until the answered function is called (once is enough). */
export function firstLoadUnderWay(): () => void {
  firstLoads += 1;
  let ended = false;
  return () => {
    if (ended) return;
    ended = true;
    firstLoads -= 1;
  };
}

/** The next moment after the thread has been quiet for `quietMs` in a row. */
export function quietFor(quietMs: number): WhenQuiet {
  return (run) => {
    let quietSince = performance.now();
    let last = quietSince;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const tick = () => {
      const now = performance.now();
      if (now - last > TICK_MS + LATE_MS || firstLoads > 0) quietSince = now;
      last = now;
      // (A clock set back, as a test's fake one is, holds nothing.)
      const ranJustNow = now >= lastRun && now - lastRun < TICK_MS;
      if (now - quietSince >= quietMs && !ranJustNow) {
        lastRun = now;
        run();
      } else timer = setTimeout(tick, TICK_MS);
    };
    timer = setTimeout(tick, TICK_MS);
    return () => clearTimeout(timer);
  };
}

export const quietThread: WhenQuiet = quietFor(QUIET_MS);
