import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../test/fakeBridge";
import { useShellEvent } from "./events";

const settle = () => act(async () => {});

describe("useShellEvent", () => {
  it("hands payloads to the latest handler without subscribing again", async () => {
    const fake = installFakeBridge();
    const first = vi.fn();
    const second = vi.fn();
    const { rerender } = renderHook(({ handler }) => useShellEvent("account-create-progress", handler), {
      initialProps: { handler: first },
    });
    await settle();
    rerender({ handler: second });
    await settle();
    expect(fake.listenerCount("account-create-progress")).toBe(1);
    act(() => fake.emit("account-create-progress", "starting"));
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledWith("starting");
  });

  it("drops payloads of the wrong shape", async () => {
    const fake = installFakeBridge();
    const handler = vi.fn();
    renderHook(() => useShellEvent("seed-import-progress", handler));
    await settle();
    act(() => fake.emit("seed-import-progress", "starting"));
    act(() => fake.emit("seed-import-progress", { current_acct: 0, max_accounts: 60, found_wallets: 0 }));
    expect(handler).toHaveBeenCalledTimes(1);
    expect(handler).toHaveBeenCalledWith({ current_acct: 0, max_accounts: 60, found_wallets: 0 });
  });

  it("listens only while enabled, and ends a subscription confirmed after it was left", async () => {
    const fake = installFakeBridge();
    const { rerender, unmount } = renderHook(({ on }) => useShellEvent("pelmor:refresh", () => {}, on), {
      initialProps: { on: false },
    });
    await settle();
    expect(fake.listenerCount("pelmor:refresh")).toBe(0);
    rerender({ on: true });
    await settle();
    expect(fake.listenerCount("pelmor:refresh")).toBe(1);
    rerender({ on: false });
    rerender({ on: true });
    unmount();
    await settle();
    expect(fake.listenerCount("pelmor:refresh")).toBe(0);
  });
});
