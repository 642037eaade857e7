import { renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { StaleGuard, useStaleGuard } from "./staleGuard";

describe("StaleGuard", () => {
  it("keeps only the latest request current", () => {
    const guard = new StaleGuard();
    const first = guard.begin();
    expect(first()).toBe(true);
    const second = guard.begin();
    expect([first(), second()]).toEqual([false, true]);
    guard.invalidate();
    expect(second()).toBe(false);
  });
});

describe("useStaleGuard", () => {
  it("makes a request stale when its key changes or the element goes away", () => {
    const { result, rerender, unmount } = renderHook(({ id }) => useStaleGuard(id), { initialProps: { id: "box-a" } });
    const forA = result.current.begin();
    rerender({ id: "box-a" });
    expect(forA()).toBe(true);
    rerender({ id: "box-b" });
    expect(forA()).toBe(false);
    const forB = result.current.begin();
    expect(forB()).toBe(true);
    unmount();
    expect(forB()).toBe(false);
  });
});
