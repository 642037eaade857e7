import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred } from "../../test/deferred";
import { createDelayedRun, latestWinsWriter } from "./schedule";

describe("createDelayedRun", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("runs once 250 ms after the first request, absorbing requests while it waits", () => {
    const run = vi.fn();
    const later = createDelayedRun(run);
    later.schedule();
    vi.advanceTimersByTime(200);
    later.schedule();
    vi.advanceTimersByTime(49);
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(run).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1000);
    expect(run).toHaveBeenCalledTimes(1);

    later.schedule();
    vi.advanceTimersByTime(250);
    expect(run).toHaveBeenCalledTimes(2);
  });

  it("runs nothing once cancelled", () => {
    const run = vi.fn();
    const later = createDelayedRun(run);
    later.schedule();
    later.cancel();
    vi.advanceTimersByTime(1000);
    expect(run).not.toHaveBeenCalled();
  });
});

describe("latestWinsWriter", () => {
  it("sends one value at a time, and only the newest of those that waited", async () => {
    const sent: number[] = [];
    const gates: ReturnType<typeof deferred<void>>[] = [];
    const writer = latestWinsWriter((v: number) => {
      sent.push(v);
      const gate = deferred<void>();
      gates.push(gate);
      return gate.promise;
    });
    writer.write(1);
    writer.write(2);
    writer.write(3);
    expect(sent).toEqual([1]);
    // A failed write does not stop the newer value.
    gates[0]!.reject(new Error("database busy"));
    await vi.waitFor(() => expect(sent).toEqual([1, 3]));
    gates[1]!.resolve();
    await Promise.resolve();
    writer.write(4);
    await vi.waitFor(() => expect(sent).toEqual([1, 3, 4]));
  });

  it("starts a write when its deferral runs it, as one write of the newest value asked for until then", async () => {
    const sent: number[] = [];
    const deferred: (() => void)[] = [];
    const writer = latestWinsWriter(
      async (v: number) => {
        sent.push(v);
      },
      (run) => deferred.push(run),
    );
    writer.write(1);
    writer.write(2);
    expect(sent).toEqual([]);
    expect(deferred).toHaveLength(1);
    deferred[0]!();
    await vi.waitFor(() => expect(sent).toEqual([2]));
    writer.write(3);
    expect(deferred).toHaveLength(2);
    deferred[1]!();
    await vi.waitFor(() => expect(sent).toEqual([2, 3]));
  });
});
