// The analytics engine takes seconds to start: two WebAssembly modules to fetch, unpack and
// compile, and a worker. It is started once per page script as soon as a visit to it looks
// likely (the reports entry of the menu is pointed at, or the transactions table is on screen:
// its worker at once, the rest when the window has nothing else to do), so that choosing the
// analytics page then only reads the log and loads its table. None of that comes in the middle
// of the table's own first load (../../lib/quietThread.ts): the engine's start and the viewer's
// definition, some 60-80 ms each on the window's thread, wait for the first idle moment after it.
//
// Once the viewer is defined, one viewer element out of sight can be shown a few sample rows and
// taken away again (`rehearseViewer`), so that the first visit does not run the viewer's and its
// grid's code for the first time. That is one task of 0.2-0.3 s that no scheduling shortens: it
// runs only once the reports entry of the menu was pointed at, and then at a quiet moment, never
// off the table alone, where it fell on the page the user was reading. It is not started at
// log-in: a started engine holds about 100 MiB, which a user who never opens the analytics
// should not pay. The page's code and the engine's are loaded with it, in chunks of their own, so
// that choosing the page then draws it in the same task (its loader, ../../lib/pageCode.ts, hands
// a loaded chunk over at once).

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

/** Whether a warm-up rehearses the viewer too, once it is defined. */
export enum ViewerRehearsal {
  Left,
  Rehearsed,
}

let asked = false;
// The viewer's rehearsal: whether a warm-up asked for it, and its start, kept until one does.
let rehearsalAsked = false;
let startRehearsal: (() => void) | null = null;

/** Starts the analytics engine now and rehearses the viewer at the next quiet moment (once per page script); never fails. */
export function warmAnalyticsNow(): void {
  warmAnalyticsWhenIdle((run) => run(), undefined, ViewerRehearsal.Rehearsed);
}

/**
 * Starts the analytics engine at the next idle moment, once per page script, and with
 * `ViewerRehearsal.Rehearsed` (here or in a later call) rehearses the viewer at the next quiet
 * moment (`whenQuiet`) once it is defined; never fails.
 */
export function warmAnalyticsWhenIdle(
  whenIdle: WhenIdle = whenShortlyIdle,
  load: () => Promise<AnalyticsWarmUp> = () => pageCode("transactionsAnalytics").load().then(() => import("./analyticsEngine")),
  viewer: ViewerRehearsal = ViewerRehearsal.Left,
  whenQuiet: WhenIdle = quietThread,
): void {
  // The engine runs in workers: where there are none (the unit tests' document) there is nothing to start.
  if (typeof Worker !== "function") return;
  if (viewer === ViewerRehearsal.Rehearsed && !rehearsalAsked) {
    rehearsalAsked = true;
    startRehearsal?.();
  }
  if (asked) return;
  asked = true;
  // The worker fetches and unpacks both modules off the window's thread meanwhile.
  engineStart();
  whenIdle(() => {
    load().then(
      (engine) => {
        void engine.warmEngine();
        // The viewer's rehearsal runs on the window's thread, at the next quiet moment once the
        // viewer is defined and it is asked for: it does not wait for the engine's own
        // rehearsal, which runs in the worker. A visit that comes first makes its own viewer,
        // and the rehearsal is skipped.
        engine.bootstrapAnalytics().then(
          () => {
            startRehearsal = () => {
              startRehearsal = null;
              whenQuiet(() => void engine.rehearseViewer());
            };
            if (rehearsalAsked) startRehearsal();
          },
          () => {},
        );
      },
      () => {},
    );
  });
}
