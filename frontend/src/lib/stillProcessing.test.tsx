import { act, renderHook, screen } from "@testing-library/react";
import { notifications } from "@mantine/notifications";
import { afterEach, describe, expect, it, vi } from "vitest";
import { TestProviders } from "../test/render";
import { useStillProcessing } from "./stillProcessing";

afterEach(() => {
  vi.useRealTimers();
});

describe("useStillProcessing", () => {
  it("raises the yellow notice after 30 s unless the operation answered", async () => {
    vi.useFakeTimers();
    notifications.clean();
    const { result } = renderHook(() => useStillProcessing(), { wrapper: TestProviders });
    const onFire = vi.fn();
    const cancel = result.current("Transfer", "still running", onFire);
    const cancelled = result.current("Freeze", "slow", () => {});
    cancelled();
    act(() => {
      vi.advanceTimersByTime(29_999);
    });
    expect(onFire).not.toHaveBeenCalled();
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(onFire).toHaveBeenCalledTimes(1);
    cancel();
    vi.useRealTimers();
    expect(await screen.findByText("still running")).toBeVisible();
    expect(screen.queryByText("slow")).toBeNull();
  });

  it("drops its timers when the element goes away", () => {
    vi.useFakeTimers();
    const onFire = vi.fn();
    const { result, unmount } = renderHook(() => useStillProcessing(), { wrapper: TestProviders });
    result.current("t", "m", onFire);
    unmount();
    vi.advanceTimersByTime(60_000);
    expect(onFire).not.toHaveBeenCalled();
  });
});
