import { afterEach, describe, expect, it, vi } from "vitest";
import { onTimeClock } from "../test/onTimeClock";
import { firstLoadUnderWay, quietThread } from "./quietThread";

describe("quietThread", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("runs once its timers have come on time for a second in a row; a late one starts the wait again", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    let now = 0;
    vi.spyOn(performance, "now").mockImplementation(() => now);
    // A tick `late` ms after it was due: the thread was busy that long.
    const tick = (late = 0) => {
      now += 100 + late;
      vi.advanceTimersByTime(100);
    };
    const run = vi.fn();
    quietThread(run);
    for (let i = 0; i < 6; i++) tick();
    tick(300);
    for (let i = 0; i < 9; i++) tick();
    expect(run).not.toHaveBeenCalled();
    tick();
    expect(run).toHaveBeenCalledTimes(1);
    for (let i = 0; i < 20; i++) tick();
    expect(run).toHaveBeenCalledTimes(1);
  });

  it("waits for every page's first load under way to end, then for a second of quiet", () => {
    // Every tick on time: only the loads hold the run.
    const wait = onTimeClock();
    const run = vi.fn();
    const endTable = firstLoadUnderWay();
    const endOther = firstLoadUnderWay();
    quietThread(run);
    wait(3000);
    endTable();
    // Ending a load twice does not end another one.
    endTable();
    wait(3000);
    expect(run).not.toHaveBeenCalled();
    endOther();
    wait(900);
    expect(run).not.toHaveBeenCalled();
    wait(100);
    expect(run).toHaveBeenCalledTimes(1);
  });

  it("runs works that come due at once a tick apart", () => {
    const wait = onTimeClock();
    const runs = [vi.fn(), vi.fn(), vi.fn()];
    const endLoad = firstLoadUnderWay();
    for (const run of runs) quietThread(run);
    endLoad();
    wait(1000);
    expect(runs.map((r) => r.mock.calls.length)).toEqual([1, 0, 0]);
    wait(100);
    expect(runs.map((r) => r.mock.calls.length)).toEqual([1, 1, 0]);
    wait(100);
    expect(runs.map((r) => r.mock.calls.length)).toEqual([1, 1, 1]);
  });

  it("never runs once the wait is dropped", () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    let now = 0;
    vi.spyOn(performance, "now").mockImplementation(() => now);
    const run = vi.fn();
    const drop = quietThread(run);
    now += 500;
    vi.advanceTimersByTime(500);
    drop();
    now += 2000;
    vi.advanceTimersByTime(2000);
    expect(run).not.toHaveBeenCalled();
  });
});
