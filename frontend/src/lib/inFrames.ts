// Work that would hold the window too long as one task, run as steps: each step a task of its
// own, queued after the next frame has been drawn, so the window shows what the step before did
// and answers input between them.

/** One step; answers false when it found nothing to do, and the next step then runs at once. */
export type FrameStep = () => boolean | void;

/** Runs `steps` in order, each after the frame that follows the one before. Returns a cancel function. */
export function runInFrames(steps: readonly FrameStep[]): () => void {
  let cancel = () => {};
  let cancelled = false;
  const runFrom = (index: number) => {
    let next = index;
    while (next < steps.length && !cancelled) {
      const step = steps[next++];
      if (step?.() !== false) {
        if (next < steps.length) cancel = afterNextFrame(() => runFrom(next));
        return;
      }
    }
  };
  cancel = afterNextFrame(() => runFrom(0));
  return () => {
    cancelled = true;
    cancel();
  };
}

/**
 * Runs `work` in a task queued from the next animation frame, so after that frame has been drawn.
 * Returns a cancel function.
 */
function afterNextFrame(work: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(work, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    if (timer !== undefined) clearTimeout(timer);
  };
}

/**
 * Runs `work` after the next frame has been painted (a task queued from the second animation
 * frame from now), so that what it starts does not hold up that frame. Returns a cancel function.
 */
export function afterNextPaint(work: () => void): () => void {
  let cancelNext = () => {};
  const frame = requestAnimationFrame(() => {
    cancelNext = afterNextFrame(work);
  });
  return () => {
    cancelAnimationFrame(frame);
    cancelNext();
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

// A frame of this window takes up to about 60 ms on a machine that paints in software; a hidden
// window draws none, and what waits for one goes on this much later instead.
export const FRAME_WAIT_MS = 100;

/**
 * Resolves once the next frame has been drawn (`afterNextFrame`), or after FRAME_WAIT_MS when no
 * frame comes first: between pieces of work that would otherwise come back to back, the window
 * gets to draw.
 */
export const nextFrame = (): Promise<void> =>
  new Promise((resolve) => afterNextPaintOrTimeout(resolve, FRAME_WAIT_MS, afterNextFrame));
