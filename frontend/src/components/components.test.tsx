import { act, renderHook, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { notifications } from "@mantine/notifications";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useStillProcessing } from "../lib/stillProcessing";
import { Providers, renderWithProviders } from "../test/render";
import { AmountText } from "./AmountText";
import { BusyOverlay } from "./BusyOverlay";
import { CopyButton } from "./CopyButton";

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("AmountText", () => {
  it("shows its children and the compact amount, the full amount in a tooltip", async () => {
    const user = userEvent.setup();
    renderWithProviders(
      <AmountText raw={1_234_567_890_123} decimals={6}>
        Balance:{" "}
      </AmountText>,
    );
    const text = screen.getByText("Balance: 1M234k567.890123");
    await user.hover(text);
    expect(await screen.findByText("1,234,567.890123")).toBeVisible();
  });
});

describe("CopyButton", () => {
  it("writes the text and confirms for its reset time, then returns", async () => {
    const user = userEvent.setup();
    const write = vi.spyOn(navigator.clipboard, "writeText");
    renderWithProviders(<CopyButton value="So1111" label="Copy address" copiedLabel="Copied!" resetMs={300} />);
    await user.click(screen.getByRole("button", { name: "Copy address" }));
    expect(write).toHaveBeenCalledWith("So1111");
    expect(await screen.findByRole("button", { name: "Copied!" })).toBeVisible();
    expect(await screen.findByRole("button", { name: "Copy address" })).toBeVisible();
  });

  it("reports a refused clipboard to its caller and shows no confirmation", async () => {
    const user = userEvent.setup();
    vi.spyOn(navigator.clipboard, "writeText").mockRejectedValue(new Error("denied"));
    const onError = vi.fn();
    renderWithProviders(<CopyButton value="x" label="Copy" copiedLabel="Copied!" onError={onError} />);
    await user.click(screen.getByRole("button", { name: "Copy" }));
    await waitFor(() => expect(onError).toHaveBeenCalled());
    expect(screen.queryByRole("button", { name: "Copied!" })).toBeNull();
  });
});

describe("useStillProcessing", () => {
  it("raises the yellow notice after 30 s unless the operation answered", async () => {
    vi.useFakeTimers();
    notifications.clean();
    const { result } = renderHook(() => useStillProcessing(), { wrapper: Providers });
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
    const { result, unmount } = renderHook(() => useStillProcessing(), { wrapper: Providers });
    result.current("t", "m", onFire);
    unmount();
    vi.advanceTimersByTime(60_000);
    expect(onFire).not.toHaveBeenCalled();
  });
});

describe("BusyOverlay", () => {
  it("covers the window only while visible", () => {
    const { rerender } = renderWithProviders(<BusyOverlay visible={false} />);
    expect(screen.queryByRole("status")).toBeNull();
    rerender(<BusyOverlay visible label="Sending" />);
    expect(screen.getByRole("status", { name: "Sending" })).toBeInTheDocument();
  });
});
