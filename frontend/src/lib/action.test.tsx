import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { deferred } from "../test/deferred";
import { useAction } from "./action";

describe("useAction", () => {
  it("runs one work at a time: a start while one runs is dropped, even before the next render", async () => {
    const { result } = renderHook(() => useAction());
    const answer = deferred<void>();
    const started: string[] = [];
    let first: Promise<void> = Promise.resolve();
    let second: Promise<void> = Promise.resolve();
    act(() => {
      // Two presses handled in one go, as a key repeat or a double click can be.
      first = result.current.run(async () => {
        started.push("first");
        await answer.promise;
      });
      second = result.current.run(async () => {
        started.push("second");
      });
    });
    expect(started).toEqual(["first"]);
    expect(result.current.running).toBe(true);
    await act(async () => {
      answer.resolve();
      await Promise.all([first, second]);
    });
    expect(result.current.running).toBe(false);
    await act(() => result.current.run(async () => void started.push("after the answer")));
    expect(started).toEqual(["first", "after the answer"]);
  });

  it("is free again after a work that failed", async () => {
    const { result } = renderHook(() => useAction());
    await act(async () => {
      await result.current.run(() => Promise.reject(new Error("refused"))).catch(() => {});
    });
    expect(result.current.running).toBe(false);
    let ran = false;
    await act(() => result.current.run(async () => void (ran = true)));
    expect(ran).toBe(true);
  });
});
