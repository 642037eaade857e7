import { describe, expect, it } from "vitest";
import { FramePace } from "./pace";

function frames(pace: FramePace, start: number, count: number, every: number): boolean[] {
  return Array.from({ length: count }, (_, i) => pace.tooSlow(start + i * every));
}

describe("FramePace", () => {
  it("judges only a full run of frames, by its median interval", () => {
    const pace = new FramePace(50, 10);
    expect(frames(pace, 0, 10, 400)).toEqual(Array(10).fill(false)); // nine intervals so far
    expect(pace.tooSlow(4_000)).toBe(true);
  });

  it("keeps a display-rate background running through a few long frames", () => {
    const pace = new FramePace(50, 10);
    const slow = [0, 300, 316, 333, 350, 500, 516, 533, 550, 566, 583, 600, 616];
    expect(slow.map((t) => pace.tooSlow(t))).not.toContain(true);
    expect(frames(pace, 700, 60, 16.7)).not.toContain(true);
  });

  it("does not count a pause as slowness", () => {
    const pace = new FramePace(50, 3);
    const verdicts = [0, 1_000, 2_000, 3_000, 4_000].map((t) => {
      const slow = pace.tooSlow(t);
      pace.pause();
      return slow;
    });
    expect(verdicts).not.toContain(true);
  });
});
