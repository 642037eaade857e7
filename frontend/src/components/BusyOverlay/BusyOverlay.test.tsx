import { screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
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
});
