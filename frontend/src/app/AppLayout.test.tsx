import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { reportError, errorLogStore } from "../lib/errorLog";
import { PAGES } from "../lib/pages";
import { renderApp } from "../test/app";
import { testI18n } from "../test/i18n";
import { findNotice } from "../test/render";

const warmUp = vi.hoisted(() => ({ warmAnalyticsNow: vi.fn(), warmAnalyticsWhenIdle: vi.fn() }));
vi.mock("../pages/Reports/warmUp", () => warmUp);

// The header's menu, counted as it is drawn: it is drawn whenever the header is.
const menuDrawn = vi.hoisted(() => ({ count: 0 }));
vi.mock("./MainMenu", async (importOriginal) => {
  const real = await importOriginal<typeof import("./MainMenu")>();
  return {
    ...real,
    MainMenu: (props: Parameters<typeof real.MainMenu>[0]) => {
      menuDrawn.count += 1;
      return real.MainMenu(props);
    },
  };
});

// The quiet moments of the window's thread, held by a test that says itself when the window is
// quiet (`windowQuiet`); the other tests wait for real ones.
const quiet = vi.hoisted(() => ({ held: null as { run: () => void }[] | null }));
vi.mock("../lib/quietThread", async (importOriginal) => {
  const real = await importOriginal<typeof import("../lib/quietThread")>();
  return {
    ...real,
    quietThread: (run: () => void) => {
      const held = quiet.held;
      if (held === null) return real.quietThread(run);
      const wait = { run };
      held.push(wait);
      return () => {
        const at = held.indexOf(wait);
        if (at >= 0) held.splice(at, 1);
      };
    },
  };
});

/** Runs every wait for a quiet moment still held: the window has been quiet since they began. */
function windowQuiet() {
  const waits = quiet.held!.splice(0);
  act(() => waits.forEach((wait) => wait.run()));
}

beforeAll(async () => {
  await testI18n();
});

const path = () => screen.getByTestId("path").textContent;
const ctrl = (key: string, extra: Record<string, boolean> = {}) => fireEvent.keyDown(window, { key, ctrlKey: true, ...extra });

describe("logged-in frame", () => {
  it("shows the header, the status from the first poll and the version", async () => {
    const { bridge } = renderApp({ loggedIn: true });
    expect(await screen.findByRole("button", { name: "Logout" })).toBeVisible();
    expect(await screen.findByText("4 ms")).toBeVisible();
    expect(screen.getByText("custom")).toBeVisible();
    expect(screen.getByText("http://127.0.0.1:8899")).toBeVisible();
    expect(await screen.findByText("v0.3.1")).toBeVisible();
    expect(bridge.callsOf("plugin:webview|set_webview_zoom")).toEqual([{ value: 1 }]);
    expect(screen.queryByRole("button", { name: "Show last error" })).toBeNull();
  });

  it("asks for the card pages' texts once it is drawn, so that those pages do not wait for them", async () => {
    const i18n = await testI18n();
    const load = vi.spyOn(i18n, "loadNamespaces");
    try {
      renderApp({ loggedIn: true });
      await waitFor(() => expect(load).toHaveBeenCalled());
      const asked = load.mock.calls.flatMap(([ns]) => [ns].flat());
      expect(asked).toEqual(expect.arrayContaining([...PAGES.wallets.texts.names, ...PAGES.accounts.texts.names, ...PAGES.mints.texts.names]));
    } finally {
      load.mockRestore();
    }
  });

  it.each([
    [{ ok: true, latency_ms: 0 }, "0 ms"],
    [{ ok: true, latency_ms: null }, "online"],
    [{ ok: false, latency_ms: null, last_error: "connection refused" }, "RPC offline"],
  ])("status %j reads %s", async (over, text) => {
    renderApp({
      loggedIn: true,
      handlers: { rpc_status_cmd: () => ({ url: "http://127.0.0.1:1", cluster: "testnet", last_error: null, ...over }) },
    });
    expect(await screen.findByText(text)).toBeVisible();
  });

  it("polls every 15 s and keeps the last cluster when the invoke fails", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      let fail = false;
      const { bridge } = renderApp({
        loggedIn: true,
        handlers: {
          rpc_status_cmd: () => {
            if (fail) throw "dispatcher gone";
            return { url: "http://127.0.0.1:8899", cluster: "devnet", ok: true, latency_ms: 7, last_error: null };
          },
        },
      });
      expect(await screen.findByText("7 ms")).toBeVisible();
      fail = true;
      await act(async () => {
        await vi.advanceTimersByTimeAsync(15_000);
      });
      expect(await screen.findByText("RPC offline")).toBeVisible();
      expect(screen.getByText("devnet")).toBeVisible();
      expect(bridge.callsOf("rpc_status_cmd")).toHaveLength(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ["Boxes", "/boxes", "Boxes"],
    ["Recover Seed", "/recover-seed", "Recover from seed phrase"],
    ["Mints", "/mints", "Mints"],
    ["Transfer", "/transfer", "Payer"],
    ["Pool", "/pool/cpmm", null],
  ] as const)("reaches %s from the menu; pages not built yet say Coming soon", async (label, where, heading) => {
    const user = userEvent.setup({ delay: null });
    renderApp({ loggedIn: true, handlers: { wallet_box_list: () => [], mints_load: () => [], mints_load_with_supply: () => [] } });
    await user.click(screen.getByRole("button", { name: "Open navigation menu" }));
    await user.click(await screen.findByRole("menuitem", { name: new RegExp(`^${label}`) }));
    await waitFor(() => expect(path()).toBe(where));
    if (heading) expect(await screen.findByRole("heading", { name: heading })).toBeVisible();
    else expect(await screen.findByText("Coming soon")).toBeVisible();
    await user.click(screen.getByRole("button", { name: "Open navigation menu" }));
    await user.click(await screen.findByRole("menuitem", { name: /^Home/ }));
    await waitFor(() => expect(path()).toBe("/"));
  });

  it("follows the shortcuts, and Ctrl+R is ignored while typing", async () => {
    const { bridge } = renderApp({ loggedIn: true, path: "/boxes/b1/wallets" });
    await screen.findByRole("button", { name: "Logout" });
    ctrl("r");
    await waitFor(() => expect(path()).toBe("/recover-seed"));
    ctrl("b");
    await waitFor(() => expect(path()).toBe("/boxes"));
    ctrl("R", { shiftKey: true });
    await waitFor(() => expect(path()).toBe("/boxes"));
    expect(bridge.emitted).toEqual([{ event: "pelmor:refresh", payload: { scope: "boxes" } }]);
    const field = document.createElement("input");
    document.body.appendChild(field);
    fireEvent.keyDown(field, { key: "m", ctrlKey: true });
    await waitFor(() => expect(path()).toBe("/boxes"));
    field.remove();
    ctrl(",");
    expect(await screen.findByRole("tab", { name: "Sync" })).toBeVisible();
  });

  it("opens the navigation menu with Ctrl+K", async () => {
    renderApp({ loggedIn: true });
    await screen.findByRole("button", { name: "Logout" });
    act(() => {
      ctrl("k");
    });
    expect(await screen.findByRole("menuitem", { name: /^Boxes/ })).toBeVisible();
    expect(screen.getByRole("button", { name: "Open navigation menu" })).toHaveAttribute("aria-expanded", "true");
  });

  it("starts the analytics engine when the reports entry is pointed at, not at log-in", async () => {
    const user = userEvent.setup();
    renderApp({ loggedIn: true });
    await screen.findByRole("button", { name: "Logout" });
    expect(warmUp.warmAnalyticsNow).not.toHaveBeenCalled();
    expect(warmUp.warmAnalyticsWhenIdle).not.toHaveBeenCalled();
    await user.click(screen.getByRole("button", { name: "Open navigation menu" }));
    await user.hover(await screen.findByRole("menuitem", { name: /Transactions/ }));
    expect(warmUp.warmAnalyticsNow).toHaveBeenCalled();
  });

  it("moves between pages without drawing the header again; the parts that show the page follow it", async () => {
    const user = userEvent.setup();
    const { bridge } = renderApp({ loggedIn: true, path: "/transfer" });
    await screen.findByRole("button", { name: "Logout" });
    // The node's status is in: its answers draw the status bar alone, not the header either.
    expect(await screen.findByText("4 ms")).toBeVisible();
    const topology = () => screen.getByRole("button", { name: "Open topology view" });
    expect(topology()).toHaveAttribute("data-variant", "outline");
    const drawn = menuDrawn.count;
    await user.click(topology());
    await waitFor(() => expect(path()).toBe("/topology"));
    expect(topology()).toHaveAttribute("data-variant", "filled");
    ctrl("b");
    await waitFor(() => expect(path()).toBe("/boxes"));
    expect(topology()).toHaveAttribute("data-variant", "outline");
    await user.click(screen.getByRole("button", { name: "Refresh current view" }));
    expect(bridge.emitted).toEqual([{ event: "pelmor:refresh", payload: { scope: "boxes" } }]);
    expect(menuDrawn.count).toBe(drawn);
  });

  it("tells the script engine of a page left once the window is quiet, once for a run of moves", async () => {
    const left = vi.fn();
    window.__PELMOR_PAGE_LEFT__ = left;
    quiet.held = [];
    try {
      renderApp({ loggedIn: true, path: "/transfer" });
      await screen.findByRole("button", { name: "Logout" });
      expect(left).not.toHaveBeenCalled();
      // The login page was left for the frame.
      windowQuiet();
      expect(left).toHaveBeenCalledTimes(1);
      ctrl("b");
      ctrl("r");
      await waitFor(() => expect(path()).toBe("/recover-seed"));
      expect(left).toHaveBeenCalledTimes(1);
      // Every wait the moves began and did not drop runs now: the move to the boxes' page dropped its own.
      windowQuiet();
      expect(left).toHaveBeenCalledTimes(2);
    } finally {
      quiet.held = null;
      delete window.__PELMOR_PAGE_LEFT__;
    }
  });

  it("refresh button broadcasts the scope of the page shown", async () => {
    const user = userEvent.setup();
    const { bridge } = renderApp({ loggedIn: true, path: "/transfer" });
    await user.click(await screen.findByRole("button", { name: "Refresh current view" }));
    expect(bridge.emitted).toEqual([{ event: "pelmor:refresh", payload: { scope: "all" } }]);
  });

  it("sets the zoom factor from the selector", async () => {
    const user = userEvent.setup();
    const { bridge } = renderApp({ loggedIn: true });
    const zoom = await screen.findByRole("textbox", { name: "Zoom" });
    // Its text is the size of every other select's.
    expect(zoom).toHaveStyle({ fontSize: "16px" });
    await user.click(zoom);
    await user.click(await screen.findByRole("option", { name: "50%" }));
    await waitFor(() => expect(bridge.callsOf("plugin:webview|set_webview_zoom")).toEqual([{ value: 1 }, { value: 0.5 }]));
  });

  it("shows the last error until its drawer is closed", async () => {
    const user = userEvent.setup();
    renderApp({ loggedIn: true });
    await screen.findByRole("button", { name: "Logout" });
    act(() => reportError("Freeze failed", "Account not found: abc", "stage: starting"));
    expect(await findNotice("Freeze failed")).toHaveTextContent("Account not found: abc See the error log for details.");
    await user.click(await screen.findByRole("button", { name: "Show last error" }));
    const drawer = await screen.findByRole("dialog");
    expect(within(drawer).getByText("Account not found: abc")).toBeVisible();
    expect(within(drawer).getByText("stage: starting")).toBeVisible();
    await user.click(within(drawer).getByRole("button", { name: /close/i }));
    await waitFor(() => expect(screen.queryByRole("button", { name: "Show last error" })).toBeNull());
    expect(errorLogStore.getState().current).toBeNull();
  });

  it("logs out to the login page even when the back end fails, and keeps the zoom", async () => {
    const user = userEvent.setup();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { bridge } = renderApp({
      loggedIn: true,
      handlers: {
        logout: () => {
          throw "gone";
        },
      },
    });
    await user.click(await screen.findByRole("button", { name: "Logout" }));
    expect(await screen.findByRole("heading", { name: "Login" })).toBeVisible();
    await waitFor(() => expect(path()).toBe("/login"));
    expect(warn).toHaveBeenCalledWith("backend logout failed");
    expect(bridge.callsOf("plugin:webview|set_webview_zoom")).toHaveLength(1);
    warn.mockRestore();
  });
});

describe("login page", () => {
  it("opens the settings drawer with Ctrl+, as well, unless the key field is being typed in", async () => {
    renderApp();
    const key = await screen.findByLabelText("Encryption key or password");
    await waitFor(() => expect(key).toHaveFocus());
    fireEvent.keyDown(key, { key: ",", ctrlKey: true });
    expect(screen.queryByRole("tab", { name: "Sync" })).toBeNull();
    const button = screen.getByRole("button", { name: "Create new DB" });
    button.focus();
    fireEvent.keyDown(button, { key: ",", ctrlKey: true });
    expect(await screen.findByRole("tab", { name: "Sync" })).toBeVisible();
    expect(screen.getByRole("heading", { name: "Login" })).toBeInTheDocument();
  });
});

describe("automatic update check", () => {
  it("offers a found update once per login, and asks again after a new login", async () => {
    const user = userEvent.setup();
    const { bridge } = renderApp({
      handlers: {
        "plugin:store|get": () => "/db/pelmor.db",
        "plugin:updater|check": () => ({ version: "9.9.9", body: null }),
        "plugin:updater|download_and_install": () => null,
        "plugin:process|restart": () => null,
      },
    });
    expect(bridge.callsOf("plugin:updater|check")).toEqual([]);
    const key = await screen.findByLabelText("Encryption key or password");
    await user.type(key, "Str0ng!Pass{Enter}");
    expect(await screen.findByText("Update available")).toBeVisible();
    expect(screen.getByText("9.9.9")).toBeVisible();
    expect(bridge.callsOf("plugin:updater|check")).toHaveLength(1);

    await user.click(screen.getByRole("button", { name: "Download & Install" }));
    await waitFor(() => expect(bridge.callsOf("plugin:process|restart")).toHaveLength(1));
    expect(bridge.callsOf("plugin:updater|download_and_install")).toHaveLength(1);

    await user.click(screen.getByRole("button", { name: "Logout" }));
    await user.type(await screen.findByLabelText("Encryption key or password"), "Str0ng!Pass{Enter}");
    await waitFor(() => expect(bridge.callsOf("plugin:updater|check")).toHaveLength(2));
  });

  it("reports a failed installation and stays silent on a failed check", async () => {
    const user = userEvent.setup();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const first = renderApp({
      loggedIn: true,
      handlers: {
        "plugin:updater|check": () => ({ version: "2.0.0" }),
        "plugin:updater|download_and_install": () => {
          throw "signature mismatch";
        },
      },
    });
    await user.click(await screen.findByRole("button", { name: "Download & Install" }));
    expect(await screen.findByText("Update failed")).toBeVisible();
    expect(screen.getByText("signature mismatch")).toBeVisible();
    expect(first.bridge.callsOf("plugin:process|restart")).toEqual([]);
    first.unmount();

    renderApp({
      loggedIn: true,
      handlers: {
        "plugin:updater|check": () => {
          throw "offline";
        },
      },
    });
    await waitFor(() => expect(warn).toHaveBeenCalledWith("updater check failed"));
    expect(screen.queryByText("Update available")).toBeNull();
    warn.mockRestore();
  });
});
