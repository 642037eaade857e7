import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { renderWithProviders } from "../../test/render";
import { confirmDialog, messageDialog } from "./ConfirmDialog";

const question = { title: "Remove?", message: "It cannot be undone.", confirmLabel: "Remove", cancelLabel: "Keep" };

describe("confirmDialog", () => {
  it.each([
    ["confirming", "Remove", true],
    ["cancelling", "Keep", false],
  ])("answers the choice when %s", async (_name, button, want) => {
    const user = userEvent.setup();
    renderWithProviders(<div />);
    const answer = confirmDialog(question);
    expect(await screen.findByText("It cannot be undone.")).toBeVisible();
    await user.click(screen.getByRole("button", { name: button }));
    await expect(answer).resolves.toBe(want);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });

  it("answers false when the dialog is closed by Escape", async () => {
    const user = userEvent.setup();
    renderWithProviders(<div />);
    const answer = confirmDialog({ ...question, danger: true });
    await screen.findByText("It cannot be undone.");
    await user.keyboard("{Escape}");
    await expect(answer).resolves.toBe(false);
  });
});

describe("messageDialog", () => {
  it("shows a message until closed", async () => {
    const user = userEvent.setup();
    renderWithProviders(<div />);
    messageDialog({ title: "Transfer error", message: "Sender wallet not found.", color: "red" });
    expect(await screen.findByText("Sender wallet not found.")).toBeVisible();
    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByText("Sender wallet not found.")).toBeNull());
  });
});
