import { afterEach, describe, expect, it, vi } from "vitest";
import { whenInputQuiet } from "./inputPause";

afterEach(() => {
  vi.useRealTimers();
});

describe("whenInputQuiet", () => {
  it("waits out the user's typing, then works once", () => {
    vi.useFakeTimers();
    const target = new EventTarget();
    const work = vi.fn();
    whenInputQuiet(work, 600, target);
    for (let key = 0; key < 10; key++) {
      vi.advanceTimersByTime(100);
      target.dispatchEvent(new Event("keydown"));
    }
    vi.advanceTimersByTime(599);
    expect(work).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(work).toHaveBeenCalledTimes(1);
    target.dispatchEvent(new Event("keydown"));
    vi.advanceTimersByTime(1_000);
    expect(work).toHaveBeenCalledTimes(1);
  });

  it("does nothing once cancelled", () => {
    vi.useFakeTimers();
    const work = vi.fn();
    const cancel = whenInputQuiet(work, 600, new EventTarget());
    cancel();
    vi.advanceTimersByTime(5_000);
    expect(work).not.toHaveBeenCalled();
  });
});
