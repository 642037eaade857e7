import { vi } from "vitest";

/**
 * Fakes `setTimeout` and `performance.now` together, and answers `wait(ms)`: time passes in
 * ticks of 100 ms, each timer on time, so a wait for a quiet thread is held only by what the test
 * holds it with. The test restores both (vi.useRealTimers, vi.restoreAllMocks).
 */
export function onTimeClock() {
  vi.useFakeTimers({ toFake: ["setTimeout"] });
  let now = 0;
  vi.spyOn(performance, "now").mockImplementation(() => now);
  return (ms: number) => {
    for (let t = 0; t < ms; t += 100) {
      now += 100;
      vi.advanceTimersByTime(100);
    }
  };
}
