// The page's start as the window runs it: the real translations' start and the real providers.
import { act, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { installFakeBridge } from "../test/fakeBridge";
import { defaultHandlers } from "../test/app";
import { notify } from "../lib/notify";
import { startPage } from "./startPage";

afterEach(() => {
  document.body.innerHTML = "";
});

describe("startPage", () => {
  it("has the login form in the document, in place of the boot card, when it resolves", async () => {
    installFakeBridge(defaultHandlers());
    document.body.innerHTML = '<div id="root"><div class="boot-page" aria-hidden="true"><div class="boot-card"></div></div></div>';
    const container = document.getElementById("root")!;
    const root = await startPage();
    // Nothing awaited after it: a render left to React's scheduler would not be here yet.
    expect(container.querySelector("form input[type=password]")).not.toBeNull();
    expect(container.querySelector(".boot-card")).toBeNull();
    expect(performance.getEntriesByName("pelmor:render")).toHaveLength(1);
    act(() => root.unmount());
  });

  it("shows a notice announced before the first paint once the page has been painted", async () => {
    installFakeBridge(defaultHandlers());
    document.body.innerHTML = '<div id="root"></div>';
    const root = await startPage();
    // Announced in the script's own task, before any frame: no notice can be drawn yet.
    notify({ color: "violet", message: "announced early" });
    expect(document.body.textContent).not.toContain("announced early");
    await waitFor(() => expect(document.body.textContent).toContain("announced early"));
    act(() => root.unmount());
  });

  it("refuses a page without its root element", async () => {
    await expect(startPage(null)).rejects.toThrow("Root element not found");
  });
});
