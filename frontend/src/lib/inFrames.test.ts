import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { afterNextPaintOrTimeout, FRAME_WAIT_MS, nextFrame, runInFrames } from "./inFrames";

describe("runInFrames", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  // A frame, then the task queued from it.
  const frame = () => {
    vi.advanceTimersByTime(16);
    vi.advanceTimersByTime(1);
  };

  it("runs a step a frame, in order, at once past a step that found nothing to do, and none once cancelled", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] });
    const ran: string[] = [];
    const cancel = runInFrames([
      () => void ran.push("a"),
      () => {
        ran.push("b");
        return false;
      },
      () => void ran.push("c"),
      () => void ran.push("d"),
      () => void ran.push("e"),
    ]);
    expect(ran).toEqual([]);
    frame();
    expect(ran).toEqual(["a"]);
    frame();
    expect(ran).toEqual(["a", "b", "c"]);
    frame();
    expect(ran).toEqual(["a", "b", "c", "d"]);
    cancel();
    frame();
    frame();
    expect(ran).toEqual(["a", "b", "c", "d"]);
  });
});

describe("afterNextPaintOrTimeout", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("runs once, after the next frame, or a second on when no frame comes first", () => {
    const runs = [vi.fn(), vi.fn()];
    const frames: (() => void)[] = [];
    for (const run of runs) afterNextPaintOrTimeout(run, undefined, (paint) => frames.push(paint));
    frames[0]!();
    expect(runs[0]).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(999);
    expect(runs[1]).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(runs[1]).toHaveBeenCalledTimes(1);
    // Whichever comes second runs nothing.
    frames[1]!();
    vi.advanceTimersByTime(1000);
    expect(runs[0]).toHaveBeenCalledTimes(1);
    expect(runs[1]).toHaveBeenCalledTimes(1);
  });
});

describe("nextFrame", () => {
  afterEach(() => {
    vi.restoreAllMocks();
    vi.useRealTimers();
  });

  it.each([
    ["in the task after the next frame", true, 17],
    ["FRAME_WAIT_MS on when no frame comes", false, FRAME_WAIT_MS],
  ])("resolves %s", async (_name, frames, resolvedAt) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] });
    // A hidden window: its frames never come.
    if (!frames) vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 0);
    let resolved = false;
    void nextFrame().then(() => (resolved = true));
    await vi.advanceTimersByTimeAsync(resolvedAt - 1);
    expect(resolved).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(resolved).toBe(true);
  });
});
