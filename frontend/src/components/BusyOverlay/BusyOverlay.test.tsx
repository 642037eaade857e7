import { screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { isWindowBusy } from "../../lib/busyWindow";
import { renderWithProviders } from "../../test/render";
import { BusyOverlay } from "./BusyOverlay";

describe("BusyOverlay", () => {
  it("covers the window only while visible, with its detail under the spinner", () => {
    const { rerender } = renderWithProviders(<BusyOverlay visible={false} detail="1 / 60" />);
    expect(screen.queryByRole("status")).toBeNull();
    rerender(<BusyOverlay visible label="Sending" />);
    expect(screen.getByRole("status", { name: "Sending" })).toHaveTextContent("");
    rerender(<BusyOverlay visible label="Scanning" detail="3 / 60" />);
    expect(screen.getByRole("status", { name: "Scanning" })).toHaveTextContent("3 / 60");
  });

  it("marks the window busy while any overlay is shown", () => {
    const both = (a: boolean, b: boolean) => (
      <>
        <BusyOverlay visible={a} label="A" />
        <BusyOverlay visible={b} label="B" />
      </>
    );
    const { rerender, unmount } = renderWithProviders(both(false, false));
    expect(isWindowBusy()).toBe(false);
    rerender(both(true, true));
    expect(isWindowBusy()).toBe(true);
    rerender(both(false, true));
    expect(isWindowBusy()).toBe(true);
    rerender(both(false, false));
    expect(isWindowBusy()).toBe(false);
    rerender(both(true, false));
    unmount();
    expect(isWindowBusy()).toBe(false);
  });
});
