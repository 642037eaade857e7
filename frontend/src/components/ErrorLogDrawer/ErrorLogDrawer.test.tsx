import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { errorLogStore, failureMessage, notifyFailure, reportError } from "../../lib/errorLog";
import { testI18n } from "../../test/i18n";
import { findNotice, renderWithProviders } from "../../test/render";
import { errorCopyText, ErrorLogDrawer, formatErrorTime } from "./ErrorLogDrawer";

beforeAll(async () => {
  await testI18n();
});

describe("error log", () => {
  it("shows the reason in the notice, keeps the whole failure in the log, and a second report replaces the first", async () => {
    renderWithProviders(<div />);
    reportError("Copy failed", "clipboard refused");
    expect(await findNotice("Copy failed")).toHaveTextContent("clipboard refused See the error log for details.");
    expect(errorLogStore.getState().current).toMatchObject({ title: "Copy failed", message: "clipboard refused" });
    reportError("Freeze failed", new Error("Account not found"), "details");
    expect(errorLogStore.getState().current).toMatchObject({ title: "Freeze failed", message: "Account not found", details: "details" });
    expect(Date.parse(errorLogStore.getState().current!.timestamp)).not.toBeNaN();
    // Without a text of its own the notice says only that something failed.
    reportError("Export failed", "");
    expect(await findNotice("Export failed")).toHaveTextContent(/^Export failedAn error occurred\. See the error log for details\.$/);
  });

  it("says in the page's words that the node could not be reached, and keeps a chain failure's logs out of the notice", async () => {
    renderWithProviders(<div />);
    const unreachable = "rpc get_balance failed: error sending request: Couldn't connect to server";
    expect(failureMessage(unreachable)).toBe(`The RPC node could not be reached. ${unreachable}`);
    expect(failureMessage("no wallets found")).toBe("no wallets found");

    const refused = "send: the token account is frozen (Error processing Instruction 1: custom program error: 0x11)";
    notifyFailure("Mint failed", `${refused}; 2 log messages:\n  Program log: Error: Account is frozen\n  x\n`);
    const notice = await findNotice("Mint failed");
    expect(notice).toHaveTextContent(`${refused} See the error log for details.`);
    expect(notice).not.toHaveTextContent("Program log");
    expect(errorLogStore.getState().current?.message).toContain("Program log: Error: Account is frozen");

    // A failure that is all reason shows it whole and leaves the error log alone.
    errorLogStore.getState().clearError();
    notifyFailure("Authority failed", "Internal error: sign: keypair-pubkey mismatch");
    expect(await findNotice("Authority failed")).toHaveTextContent(/^Authority failedInternal error: sign: keypair-pubkey mismatch$/);
    expect(errorLogStore.getState().current).toBeNull();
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
