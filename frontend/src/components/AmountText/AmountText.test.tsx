import { screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { renderWithProviders } from "../../test/render";
import { AmountText } from "./AmountText";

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
