import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { renderWithProviders } from "../../test/render";
import { CopyButton } from "./CopyButton";

afterEach(() => {
  vi.restoreAllMocks();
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
