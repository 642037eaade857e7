import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { renderApp } from "../../test/app";
import { deferred } from "../../test/deferred";
import { testI18n } from "../../test/i18n";
import { pressDeleteWhileAnswerIsAwaited } from "../../test/repeatedDelete";

beforeAll(async () => {
  await testI18n();
});

const MAIN = { id: "b-1", title: "Main", description: "Savings\nline two" };
const SIDE = { id: "b-2", title: "Side & #1", description: "" };
const PHRASE_24 = Array.from({ length: 24 }, (_, i) => `word${i + 1}`).join(" ");

const path = () => screen.getByTestId("path").textContent;
const search = () => screen.getByTestId("search").textContent;
const card = (title: string) => screen.getByRole("article", { name: title });
const drawer = () => screen.getByRole("dialog");

function boxesBackEnd(initial = [MAIN, SIDE]) {
  let boxes = [...initial];
  return {
    wallet_box_list: vi.fn(() => boxes.map((b) => ({ ...b }))),
    wallet_box_create: vi.fn((a: Record<string, unknown>) => {
      if (boxes.some((b) => b.title === a.title)) throw "UNIQUE constraint failed: boxes.title";
      const box = { id: `b-${boxes.length + 1}`, title: String(a.title), description: String(a.description) };
      boxes.push(box);
      return box;
    }),
    wallet_box_save: vi.fn((a: Record<string, unknown>) => {
      boxes = boxes.map((b) => (b.id === a.id ? { ...b, title: String(a.title), description: String(a.description) } : b));
      return null;
    }),
    wallet_box_delete: vi.fn((a: Record<string, unknown>) => {
      boxes = boxes.filter((b) => b.id !== a.id);
      return null;
    }),
  };
}

describe("BoxesPage", () => {
  it("lists the boxes in the answered order and creates one with the texts as typed", async () => {
    const user = userEvent.setup({ delay: null });
    const backEnd = boxesBackEnd();
    const { bridge } = renderApp({ loggedIn: true, path: "/boxes", handlers: backEnd });
    expect(await screen.findByRole("heading", { name: "Boxes" })).toBeVisible();
    expect(screen.getAllByRole("article").map((a) => a.getAttribute("aria-label"))).toEqual(["Main", "Side & #1"]);
    expect(within(card("Main")).getByText(/Savings/)).toBeVisible();

    await user.click(screen.getByRole("button", { name: "Create new box" }));
    expect(await screen.findByRole("heading", { name: "Create new box" })).toBeVisible();
    expect(within(drawer()).queryByRole("button", { name: "Delete" })).toBeNull();
    fireEvent.change(within(drawer()).getByLabelText("Title"), { target: { value: "  Spare  " } });
    fireEvent.change(within(drawer()).getByLabelText("Description"), { target: { value: "for later\ntwo" } });
    await user.click(within(drawer()).getByRole("button", { name: "Create" }));
    expect(await screen.findByText("New box has been created.")).toBeVisible();
    expect(bridge.callsOf("wallet_box_create")).toEqual([{ title: "  Spare  ", description: "for later\ntwo" }]);
    await waitFor(() => expect(screen.getAllByRole("article")).toHaveLength(3));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("submits with Enter in the title field and shows a taken title's failure", async () => {
    const user = userEvent.setup({ delay: null });
    renderApp({ loggedIn: true, path: "/boxes", handlers: boxesBackEnd() });
    await user.click(await screen.findByRole("button", { name: "Create new box" }));
    const title = await screen.findByLabelText("Title");
    fireEvent.change(title, { target: { value: "Main" } });
    await user.type(title, "{Enter}");
    expect(await screen.findByText("UNIQUE constraint failed: boxes.title")).toBeVisible();
    expect(screen.getByText("Error saving")).toBeVisible();
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("does not open the drawer again on a second Enter after creating; dismissed, it gives the focus back", async () => {
    // The test runs the page's timers itself where it matters (they still run as time passes):
    // the library hands the focus back from a timer a moment after a drawer closes.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"], shouldAdvanceTime: true });
    try {
      const user = userEvent.setup({ delay: null });
      const { bridge } = renderApp({ loggedIn: true, path: "/boxes", handlers: boxesBackEnd() });
      const opener = await screen.findByRole("button", { name: "Create new box" });
      await user.click(opener);
      const title = await screen.findByLabelText("Title");
      await user.type(title, "Spare{Enter}");
      await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
      // Every timer the closing set has run, the focus's return among them: the second Enter comes later.
      act(() => vi.runOnlyPendingTimers());
      expect(opener).not.toHaveFocus();
      await user.keyboard("{Enter}");
      // And every timer the Enter set: a drawer it opened would be there.
      act(() => vi.runOnlyPendingTimers());
      expect(screen.queryByRole("dialog")).toBeNull();
      expect(bridge.callsOf("wallet_box_create")).toEqual([{ title: "Spare", description: "" }]);

      await user.click(opener);
      await screen.findByLabelText("Title");
      await user.keyboard("{Escape}");
      await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
      await waitFor(() => expect(opener).toHaveFocus());
    } finally {
      vi.useRealTimers();
    }
  });

  it("renames and deletes a box from its card, with notices and reloads", async () => {
    const user = userEvent.setup({ delay: null });
    const backEnd = boxesBackEnd();
    const { bridge } = renderApp({ loggedIn: true, path: "/boxes", handlers: backEnd });
    await user.click(within(await screen.findByRole("article", { name: "Main" })).getByRole("button", { name: "Edit" }));
    expect(await screen.findByRole("heading", { name: "Edit box" })).toBeVisible();
    const title = within(drawer()).getByLabelText("Title");
    expect(title).toHaveValue("Main");
    expect(within(drawer()).getByLabelText("Description")).toHaveValue("Savings\nline two");
    fireEvent.change(title, { target: { value: "Main renamed" } });
    await user.click(within(drawer()).getByRole("button", { name: "Save" }));
    expect(await screen.findByText("Box has been saved.")).toBeVisible();
    expect(bridge.callsOf("wallet_box_save")).toEqual([{ id: "b-1", title: "Main renamed", description: "Savings\nline two" }]);
    expect(await screen.findByRole("article", { name: "Main renamed" })).toBeVisible();

    // Pressed again while the answer is awaited: one call.
    await user.click(within(card("Side & #1")).getByRole("button", { name: "Edit" }));
    await pressDeleteWhileAnswerIsAwaited(user, bridge, "wallet_box_delete");
    expect(await screen.findByText("Box was deleted.")).toBeVisible();
    expect(bridge.callsOf("wallet_box_delete")).toEqual([{ id: "b-2" }]);
    expect(screen.queryByText("Error deleting")).toBeNull();
    await waitFor(() => expect(screen.queryByRole("article", { name: "Side & #1" })).toBeNull());
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("reports failed saves and deletions with the back end's text and keeps the list", async () => {
    const user = userEvent.setup({ delay: null });
    renderApp({
      loggedIn: true,
      path: "/boxes",
      handlers: {
        ...boxesBackEnd(),
        wallet_box_save: () => {
          throw "Wallet Box not found: b-1";
        },
        wallet_box_delete: () => {
          throw "Wallet Box not found: b-1";
        },
      },
    });
    await user.click(within(await screen.findByRole("article", { name: "Main" })).getByRole("button", { name: "Edit" }));
    await user.click(await within(drawer()).findByRole("button", { name: "Save" }));
    expect(await screen.findByText("Failed to save box")).toBeVisible();
    await user.click(within(card("Main")).getByRole("button", { name: "Edit" }));
    await user.click(await within(drawer()).findByRole("button", { name: "Delete" }));
    expect(await screen.findByText("Error deleting")).toBeVisible();
    expect(screen.getAllByText("Wallet Box not found: b-1")).toHaveLength(2);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(screen.getAllByRole("article")).toHaveLength(2);
  });

  it("shows an empty grid under the header when the list cannot be read", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    renderApp({
      loggedIn: true,
      path: "/boxes",
      handlers: {
        wallet_box_list: () => {
          throw "This App hasn't been unsealed yet. ??????";
        },
      },
    });
    expect(await screen.findByText("Error loading boxes")).toBeVisible();
    expect(screen.getByText("This App hasn't been unsealed yet. ??????")).toBeVisible();
    expect(screen.getByRole("button", { name: "Create new box" })).toBeVisible();
    expect(screen.queryByRole("article")).toBeNull();
    expect(error).toHaveBeenCalledWith("Failed to load boxes", "This App hasn't been unsealed yet. ??????");
    error.mockRestore();
  });

  it("opens a fresh dialog with Ctrl+N, but not while typing in it", async () => {
    const user = userEvent.setup({ delay: null });
    renderApp({ loggedIn: true, path: "/boxes", handlers: boxesBackEnd() });
    await screen.findByRole("article", { name: "Main" });
    fireEvent.keyDown(window, { key: "n", ctrlKey: true });
    const title = await screen.findByLabelText("Title");
    await user.type(title, "draft");
    fireEvent.keyDown(title, { key: "n", ctrlKey: true });
    expect(screen.getByLabelText("Title")).toHaveValue("draft");
    fireEvent.keyDown(within(drawer()).getByRole("button", { name: "Create" }), { key: "n", ctrlKey: true });
    await waitFor(() => expect(screen.getByLabelText("Title")).toHaveValue(""));
  });

  it("reloads on the scopes boxes and all, not on wallets", async () => {
    const backEnd = boxesBackEnd();
    const { bridge } = renderApp({ loggedIn: true, path: "/boxes", handlers: backEnd });
    await screen.findByRole("article", { name: "Main" });
    expect(backEnd.wallet_box_list).toHaveBeenCalledTimes(1);
    act(() => {
      void bridge.emit("pelmor:refresh", { scope: "wallets" });
      void bridge.emit("pelmor:refresh", { scope: "boxes" });
      void bridge.emit("pelmor:refresh", { scope: "all" });
    });
    await waitFor(() => expect(backEnd.wallet_box_list).toHaveBeenCalledTimes(3));
  });

  it("opens a box's wallets with its title in the query", async () => {
    const user = userEvent.setup({ delay: null });
    renderApp({ loggedIn: true, path: "/boxes", handlers: { ...boxesBackEnd(), wallet_list_for_box: () => [] } });
    await user.click(within(await screen.findByRole("article", { name: "Side & #1" })).getByRole("button", { name: "Wallets" }));
    await waitFor(() => expect(path()).toBe("/boxes/b-2/wallets"));
    expect(search()).toBe("?title=Side%20%26%20%231");
    expect(await screen.findByRole("heading", { name: "Wallets for box (Side & #1)" })).toBeVisible();
  });
});

describe("SeedPhraseDrawer", () => {
  const seedHandler = (password: string) => (a: Record<string, unknown>) => {
    if (a.password !== password) throw "Unseal failure: migration error: SQLite failure: `file is not a database`";
    return { id: "v-1", box_id: a.id, seed_phrase: `  ${PHRASE_24.replace("word3 ", "word3 \n  ")}  ` };
  };

  it("shows the back end's text for a wrong password and the numbered words for the right one", async () => {
    const user = userEvent.setup({ delay: null });
    const write = vi.spyOn(navigator.clipboard, "writeText");
    const { bridge } = renderApp({
      loggedIn: true,
      path: "/boxes",
      handlers: { ...boxesBackEnd(), wallet_box_seed_phrase: seedHandler("Str0ng!Pass") },
    });
    await user.click(within(await screen.findByRole("article", { name: "Main" })).getByRole("button", { name: "Recovery" }));
    expect(await screen.findByRole("heading", { name: "Show seed phrase" })).toBeVisible();
    fireEvent.change(within(drawer()).getByLabelText("Password"), { target: { value: "wrong" } });
    await user.click(within(drawer()).getByRole("button", { name: "Show" }));
    expect(await within(drawer()).findByRole("alert")).toHaveTextContent(
      "Unseal failure: migration error: SQLite failure: `file is not a database`",
    );
    expect(within(drawer()).queryByRole("table")).toBeNull();

    const password = within(drawer()).getByLabelText("Password");
    fireEvent.change(password, { target: { value: "  Str0ng!Pass " } });
    await user.click(within(drawer()).getByRole("button", { name: "Show" }));
    const rows = await within(drawer()).findAllByRole("row");
    expect(rows).toHaveLength(24);
    expect(rows[0]).toHaveTextContent("1.word1");
    expect(rows[23]).toHaveTextContent("24.word24");
    expect(within(drawer()).queryByRole("alert")).toBeNull();
    expect(bridge.callsOf("wallet_box_seed_phrase").at(-1)).toEqual({ id: "b-1", password: "Str0ng!Pass" });

    await user.click(within(drawer()).getByRole("button", { name: "Copy seed phrase" }));
    expect(write).toHaveBeenCalledWith(expect.stringContaining("word24"));
    expect(await within(drawer()).findByRole("button", { name: "Copied!" })).toBeVisible();
    write.mockRestore();
  });

  it("never shows a phrase or password of the box shown before", async () => {
    const user = userEvent.setup({ delay: null });
    const slow = deferred<unknown>();
    renderApp({
      loggedIn: true,
      path: "/boxes",
      handlers: { ...boxesBackEnd(), wallet_box_seed_phrase: (a) => (a.id === "b-1" ? slow.promise : seedHandler("pw")(a)) },
    });
    // A slow answer for the first box arrives after the drawer has moved on to the second.
    await user.click(within(await screen.findByRole("article", { name: "Main" })).getByRole("button", { name: "Recovery" }));
    fireEvent.change(await within(drawer()).findByLabelText("Password"), { target: { value: "pw" } });
    await user.click(within(drawer()).getByRole("button", { name: "Show" }));
    await user.click(within(drawer()).getByRole("button", { name: "Close" }));
    await user.click(within(card("Side & #1")).getByRole("button", { name: "Recovery" }));
    expect(await within(drawer()).findByLabelText("Password")).toHaveValue("");
    await act(async () => slow.resolve({ id: "v-1", box_id: "b-1", seed_phrase: "main box phrase words" }));
    expect(screen.queryByText("main")).toBeNull();
    expect(within(drawer()).queryByRole("table")).toBeNull();

    // Closing drops what was shown: opening again starts empty.
    fireEvent.change(within(drawer()).getByLabelText("Password"), { target: { value: "pw" } });
    await user.click(within(drawer()).getByRole("button", { name: "Show" }));
    await within(drawer()).findAllByRole("row");
    await user.click(within(drawer()).getByRole("button", { name: "Close" }));
    await user.click(within(card("Side & #1")).getByRole("button", { name: "Recovery" }));
    expect(await within(drawer()).findByLabelText("Password")).toHaveValue("");
    expect(within(drawer()).queryByRole("table")).toBeNull();
  });
});
