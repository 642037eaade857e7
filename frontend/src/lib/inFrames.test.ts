import { afterEach, describe, expect, it, vi } from "vitest";
import { runInFrames } from "./inFrames";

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
