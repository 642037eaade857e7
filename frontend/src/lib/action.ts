// Back-end actions started from a page or dialog.
//
// `useAction` is the lock: one action at a time per dialog or page. While an action waits for its
// answer the buttons that start actions are disabled, and any further start is dropped: a second
// click, Enter or Space on a button that kept the focus, a form submitted again from one of its
// fields. The lock is taken synchronously, so even two key presses handled before the next
// render start one call.
//
//   const action = useAction();
//   <Button loading={action.running} onClick={() => void action.run(() => deleteBox(id))}>
//
// `useChainAction` is the same lock for a command that works on the chain, with what such a command
// shows while it runs: the busy overlay, the command's stage, the 30 s still-processing notice,
// and a failure shown by the caller's presenter. A transaction whose outcome the back end could
// not learn is no failure: it is shown as such (./sendOutcome), not through the presenter. The
// pages differ only in the options.
//
//   const freeze = useChainAction({ progress: "account-freeze-progress", stages: { start: "starting", end: "cleared" } });
//   void freeze.run(() => freezeTokenAccount(target), (e) => reportError(title, e));
//   <BusyOverlay visible={freeze.overlay} />
import { useCallback, useRef, useState } from "react";
import { sessionChanges } from "../session/SessionProvider";
import type { Events } from "../shell/commands";
import { useProgressEvent, type ProgressEventName } from "./progress";
import { notifyIfOutcomeUnknown } from "./sendOutcome";
import { useStillProcessing } from "./stillProcessing";

/**
 * The second click of a double click (the window counts the clicks of one quick series in
 * `detail`). It repeats the press before it and starts nothing: a node that answers within a
 * double click's interval has released the lock by then, and the repeat would send again.
 * Keys report 0, so every key press counts. Clicks that reach the page without a count (the
 * window's automation sends each alone) are caught by the chain action's own interval below.
 */
export function isRepeatedClick(event: { detail: number }): boolean {
  return event.detail > 1;
}

/** `onClick` of a submit button that sends: the repeated click of a double click submits nothing. */
export function dropRepeatedClick(event: { detail: number; preventDefault: () => void }): void {
  if (isRepeatedClick(event)) event.preventDefault();
}

/**
 * A press of a chain action this soon after the press that started it is the same press
 * repeated (GTK's double-click interval): it starts nothing, even when the first one's answer
 * came already, as the local chain's does within a few milliseconds.
 */
export const REPEATED_PRESS_MS = 400;

/** The clock the chain actions measure that interval on; tests move it. */
export const pressClock = { now: (): number => performance.now() };

export interface Action {
  /** True from a start until its work has settled: disable the action buttons with it. */
  running: boolean;
  /** Runs `work` unless an earlier work of this action is still running; then does nothing. */
  run: (work: () => Promise<void>) => Promise<void>;
}

export function useAction(): Action {
  const held = useRef(false);
  const [running, setRunning] = useState(false);
  const run = useCallback(async (work: () => Promise<void>) => {
    if (held.current) return;
    held.current = true;
    setRunning(true);
    try {
      await work();
    } finally {
      held.current = false;
      setRunning(false);
    }
  }, []);
  return { running, run };
}

/**
 * The stages a chain action sets itself beside its command's events: `start` when the work starts
 * (null clears the last one), and at the end none ("cleared"), "done" or "error" ("outcome"), or
 * the last one as it stands ("kept").
 */
export interface OwnStages {
  start: "starting" | null;
  end: "cleared" | "outcome" | "kept";
}

/** The page sets no stage of its own: the last event's payload stands until the next work. */
export const EVENT_STAGES_ONLY: OwnStages = { start: null, end: "kept" };

/** The 30 s notice's texts, and whether the overlay is taken away with it so the page can be used. */
export interface StillProcessingNotice {
  title: string;
  message: string;
  overlay: "lifted" | "kept";
}

export interface ChainActionOptions<E extends ProgressEventName> {
  /** The command's progress event; its last payload is the action's stage. */
  progress?: E;
  /** Whether the event is followed now (a dialog follows it while open). */
  following?: boolean;
  stages?: OwnStages;
  /** Waits one animation frame after showing the overlay, so it is drawn before the command runs. */
  drawOverlayFirst?: boolean;
  /** Without it no timer runs. */
  stillProcessing?: StillProcessingNotice;
}

/** What a chain action's work may ask about its run. */
export interface ChainRun {
  /**
   * The page session it started in has ended (a logout while it waited): follow-up work for the
   * session, such as a synchronization, has nothing to work on any more.
   */
  sessionEnded: () => boolean;
}

export interface ChainAction<S> {
  /** The lock is held: disable the inputs and buttons of the action. */
  busy: boolean;
  /** Show the busy overlay. */
  overlay: boolean;
  /** The command's last stage, or the one the action set. */
  stage: S | null;
  setStage: (stage: S | null) => void;
  /**
   * Runs `work` unless this action's earlier work still runs or was started less than
   * REPEATED_PRESS_MS before (the same press repeated); a failure of `work` goes to
   * `presentFailure` (never to the caller), except an unknown outcome, which has its own notice.
   */
  run: (work: (run: ChainRun) => Promise<void>, presentFailure: (error: unknown) => void) => Promise<void>;
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

export function useChainAction<E extends ProgressEventName = never>({
  progress,
  following = true,
  stages = EVENT_STAGES_ONLY,
  drawOverlayFirst = false,
  stillProcessing,
}: ChainActionOptions<E> = {}): ChainAction<Events[E]> {
  const lock = useAction();
  const [overlay, setOverlay] = useState(false);
  const [stage, setStage] = useProgressEvent(progress ?? null, following);
  const startTimer = useStillProcessing();
  const { run: runLocked } = lock;
  const { start, end } = stages;
  const notice = stillProcessing;
  const noticeTitle = notice?.title;
  const noticeMessage = notice?.message;
  const lifts = notice?.overlay === "lifted";
  const lastStart = useRef(Number.NEGATIVE_INFINITY);

  const run = useCallback(
    (work: (run: ChainRun) => Promise<void>, presentFailure: (error: unknown) => void) => {
      if (pressClock.now() - lastStart.current < REPEATED_PRESS_MS) return Promise.resolve();
      return runLocked(async () => {
        lastStart.current = pressClock.now();
        const session = sessionChanges();
        const sessionEnded = () => sessionChanges() !== session;
        setOverlay(true);
        // The page's own stage texts share the type of the command's text stages.
        setStage(start as Events[E] | null);
        let stopTimer = () => {};
        try {
          if (drawOverlayFirst) await nextFrame();
          if (noticeTitle !== undefined && noticeMessage !== undefined) {
            stopTimer = startTimer(noticeTitle, noticeMessage, lifts ? () => setOverlay(false) : undefined);
          }
          try {
            await work({ sessionEnded });
            if (end === "outcome") setStage("done" as Events[E]);
          } catch (error) {
            // Neither done nor failed: the stage line says nothing (not even the "error" stage
            // the command itself sent before answering), the notice says what is known.
            if (notifyIfOutcomeUnknown(error)) {
              setStage(null);
            } else {
              presentFailure(error);
              if (end === "outcome") setStage("error" as Events[E]);
            }
          }
        } finally {
          stopTimer();
          setOverlay(false);
          if (end === "cleared") setStage(null);
        }
      });
    },
    [runLocked, setStage, start, end, drawOverlayFirst, noticeTitle, noticeMessage, lifts, startTimer],
  );

  return { busy: lock.running, overlay, stage, setStage, run };
}
