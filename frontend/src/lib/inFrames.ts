// Work that would hold the window too long as one task, run as steps: each step a task of its
// own, queued after the next frame has been drawn, so the window shows what the step before did
// and answers input between them.

/** One step; answers false when it found nothing to do, and the next step then runs at once. */
export type FrameStep = () => boolean | void;

/** Runs `steps` in order, each after the frame that follows the one before. Returns a cancel function. */
export function runInFrames(steps: readonly FrameStep[]): () => void {
  let frame: number | undefined;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let cancelled = false;
  const runFrom = (index: number) => {
    let next = index;
    while (next < steps.length && !cancelled) {
      const step = steps[next++];
      if (step?.() !== false) {
        if (next < steps.length) after(next);
        return;
      }
    }
  };
  const after = (index: number) => {
    frame = requestAnimationFrame(() => {
      frame = undefined;
      timer = setTimeout(() => runFrom(index), 0);
    });
  };
  after(0);
  return () => {
    cancelled = true;
    if (frame !== undefined) cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

/**
 * Runs `work` after the next frame has been painted (a task queued from the second animation
 * frame from now), so that what it starts does not hold up that frame. Returns a cancel function.
 */
export function afterNextPaint(work: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let frame = requestAnimationFrame(() => {
    frame = requestAnimationFrame(() => {
      timer = setTimeout(work, 0);
    });
  });
  return () => {
    cancelAnimationFrame(frame);
    if (timer !== undefined) clearTimeout(timer);
  };
}

// Longer than any frame should take: the time-out must not overtake a slow frame.
export const PAINT_WAIT_MS = 1000;

/**
 * Runs `work` once, after the next frame has been painted (`afterNextPaint`), or after `waitMs`
 * when no frame comes first: a hidden window paints none, and some work must not wait for it to
 * be shown again.
 */
export function afterNextPaintOrTimeout(
  work: () => void,
  waitMs = PAINT_WAIT_MS,
  paint: (run: () => void) => unknown = afterNextPaint,
): void {
  let ran = false;
  const once = () => {
    if (ran) return;
    ran = true;
    clearTimeout(timer);
    work();
  };
  const timer = setTimeout(once, waitMs);
  paint(once);
}
