import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { installFakeBridge } from "../test/fakeBridge";
import { useProgressEvent } from "./progress";

const settle = () => act(async () => {});

describe("useProgressEvent", () => {
  it("keeps the last stage or counter object and lets the page set its own", async () => {
    const fake = installFakeBridge();
    const { result } = renderHook(() => useProgressEvent("account-freeze-progress"));
    await settle();
    act(() => fake.emit("account-freeze-progress", "starting"));
    expect(result.current[0]).toBe("starting");
    act(() => fake.emit("account-freeze-progress", { scanned: 3 }));
    expect(result.current[0]).toEqual({ scanned: 3 });
    act(() => fake.emit("mint-create-progress", "done"));
    expect(result.current[0]).toEqual({ scanned: 3 });
    act(() => result.current[1]("error"));
    expect(result.current[0]).toBe("error");
  });

  it("listens only while active and ends late-confirmed subscriptions", async () => {
    const fake = installFakeBridge();
    const { rerender, unmount } = renderHook(({ on }) => useProgressEvent("seed-import-progress", on), {
      initialProps: { on: false },
    });
    await settle();
    expect(fake.listenerCount("seed-import-progress")).toBe(0);
    rerender({ on: true });
    unmount();
    await settle();
    expect(fake.listenerCount("seed-import-progress")).toBe(0);
  });
});
