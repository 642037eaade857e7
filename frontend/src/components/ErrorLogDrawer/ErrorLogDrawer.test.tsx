import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { errorLogStore, reportError } from "../../lib/errorLog";
import { testI18n } from "../../test/i18n";
import { renderWithProviders } from "../../test/render";
import { errorCopyText, ErrorLogDrawer, formatErrorTime } from "./ErrorLogDrawer";

beforeAll(async () => {
  await testI18n();
});

describe("error log", () => {
  it("records the text of a reason, shows only the generic notice, and a second report replaces the first", async () => {
    renderWithProviders(<div />);
    reportError("Copy failed", "clipboard refused");
    expect(await screen.findByText("An error occurred. See the error log for details.")).toBeVisible();
    expect(screen.queryByText("clipboard refused")).toBeNull();
    expect(errorLogStore.getState().current).toMatchObject({ title: "Copy failed", message: "clipboard refused" });
    reportError("Freeze failed", new Error("Account not found"), "details");
    expect(errorLogStore.getState().current).toMatchObject({ title: "Freeze failed", message: "Account not found", details: "details" });
    expect(Date.parse(errorLogStore.getState().current!.timestamp)).not.toBeNaN();
  });

  it("formats the time in the page language and leaves an unreadable one as it is", () => {
    expect(formatErrorTime("not a date", "en")).toBe("not a date");
    const en = formatErrorTime("2026-03-04T05:06:07Z", "en");
    expect(en).toMatch(/2026/);
    expect(en).toMatch(/03/);
    expect(formatErrorTime("2026-03-04T05:06:07Z", "de")).toMatch(/04\.03\.2026/);
  });

  it("copies title, time, message and, when present, the details", () => {
    const base = { timestamp: "t", title: "T", message: "M" };
    expect(errorCopyText(base, "time")).toBe("Title: T\nTime: time\n\nM");
    expect(errorCopyText({ ...base, details: "D" }, "time")).toBe("Title: T\nTime: time\n\nM\n\nDetails:\nD");
  });

  it("copies from the drawer and confirms for a moment", async () => {
    const user = userEvent.setup();
    const writeText = vi.spyOn(navigator.clipboard, "writeText");
    const error = { timestamp: "2026-03-04T05:06:07Z", title: "", message: "line one\nline two" };
    renderWithProviders(<ErrorLogDrawer opened error={error} onClose={() => {}} />);
    expect(screen.getByText("Error")).toBeVisible();
    await user.click(screen.getByRole("button", { name: "Copy error" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Copied!" })).toBeVisible());
    expect(writeText).toHaveBeenCalledWith(expect.stringMatching(/^Title: \nTime: .+\n\nline one\nline two$/));
  });
});
