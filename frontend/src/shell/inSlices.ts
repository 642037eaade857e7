// Long pieces of work on the page's thread, run a slice at a time: the work is a generator that
// yields between its steps, and the thread is given back whenever a task has run for its budget,
// so the window keeps drawing frames and answering input. The same work can also run to its end
// at once.
//
//   function* steps(): Generator<void, Result> { for (...) { ...; yield; } return result; }
//   const result = await runInSlices(steps());

/** Gives the thread back: resolves in a later task. */
export type Pause = () => Promise<void>;

export const nextTask: Pause = () => new Promise((resolve) => setTimeout(resolve, 0));

/**
 * As `nextTask`, through a message the page posts to itself: a timer set from a timer's task is
 * held back at least 4 ms once they nest a few deep, so that a long chain of slices spent much of
 * its time waiting; a message is not held back. Falls back to `nextTask` without MessageChannel.
 */
export const nextMessage: Pause = () => {
  if (typeof MessageChannel === "undefined") return nextTask();
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
};

export interface SliceTiming {
  /** How long one task may run before the thread is given back, in milliseconds. */
  budgetMs?: number;
  pause?: Pause;
  now?: () => number;
}

export const DEFAULT_BUDGET_MS = 8;

/** Runs `work` to its end without giving the thread back. */
export function runToEnd<T>(work: Generator<void, T>): T {
  for (;;) {
    const step = work.next();
    if (step.done) return step.value;
  }
}

/** Runs `work` to its end, giving the thread back between its steps once a task has run for its budget. */
export async function runInSlices<T>(work: Generator<void, T>, timing: SliceTiming = {}): Promise<T> {
  const { budgetMs = DEFAULT_BUDGET_MS, pause = nextTask, now = () => performance.now() } = timing;
  let taskStart = now();
  for (;;) {
    const step = work.next();
    if (step.done) return step.value;
    if (now() - taskStart >= budgetMs) {
      await pause();
      taskStart = now();
    }
  }
}
