// The analytics engine takes seconds to start: two WebAssembly modules to fetch, unpack and
// compile, and a worker. It is started once per page script as soon as a visit to it looks
// likely (the reports entry of the menu is pointed at, or the transactions table is on screen:
// its worker at once, the rest when the window has nothing else to do), so that choosing the
// analytics page then only reads the log and loads its table. Once the viewer is defined, one
// viewer element out of sight is shown a few sample rows and taken away again
// (`rehearseViewer`), so that the first visit does not run the viewer's and its grid's code for
// the first time either. Those steps run on the window's thread, and none of them comes in the
// middle of the table's own first load (../../lib/quietThread.ts): the engine's start and the
// viewer's definition (some 60-80 ms each) at the first idle moment after it, and the
// rehearsal, one task of 0.2-0.3 s that no scheduling shortens, only once the window has been
// quiet for a second, however the warm-up was asked for. It is not started at log-in: a started engine holds about 100 MiB,
// which a user who never opens the analytics should not pay. The page's code and the engine's
// are loaded with it, in chunks of their own, so that choosing the page then draws it in the
// same task (its loader, ../../lib/pageCode.ts, hands a loaded chunk over at once).

import { pageCode } from "../../lib/pageCode";
import { quietFor, quietThread } from "../../lib/quietThread";
import { engineStart } from "./engineStart";

/** Runs `run` at the next idle moment of the window's thread. */
export type WhenIdle = (run: () => void) => void;

/** What the warm-up uses of the engine's module (./analyticsEngine.ts). */
export interface AnalyticsWarmUp {
  bootstrapAnalytics(): Promise<void>;
  warmEngine(): Promise<void>;
  rehearseViewer(): Promise<void>;
}

// Idle: the table's page is drawn and the window has done nothing else for this long.
const IDLE_MS = 300;
const whenShortlyIdle: WhenIdle = quietFor(IDLE_MS);

let asked = false;

/** Starts the analytics engine now (once per page script); never fails. */
export function warmAnalyticsNow(): void {
  warmAnalyticsWhenIdle((run) => run());
}

/**
 * Starts the analytics engine at the next idle moment, once per page script, and rehearses the
 * viewer at the next quiet one (`whenQuiet`) after that; never fails.
 */
export function warmAnalyticsWhenIdle(
  whenIdle: WhenIdle = whenShortlyIdle,
  load: () => Promise<AnalyticsWarmUp> = () => pageCode("transactionsAnalytics").load().then(() => import("./analyticsEngine")),
  whenQuiet: WhenIdle = quietThread,
): void {
  // The engine runs in workers: where there are none (the unit tests' document) there is nothing to start.
  if (asked || typeof Worker !== "function") return;
  asked = true;
  // The worker fetches and unpacks both modules off the window's thread meanwhile.
  engineStart();
  whenIdle(() => {
    load().then(
      (engine) => {
        void engine.warmEngine();
        // The viewer's rehearsal runs on the window's thread, at the next quiet moment once the
        // viewer is defined: it does not wait for the engine's own rehearsal, which runs in the
        // worker. A visit that comes first makes its own viewer, and the rehearsal is skipped.
        engine.bootstrapAnalytics().then(
          () => whenQuiet(() => void engine.rehearseViewer()),
          () => {},
        );
      },
      () => {},
    );
  });
}
