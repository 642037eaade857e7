import { screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../../test/fakeBridge";
import { renderWithProviders } from "../../test/render";

const engine = vi.hoisted(() => ({
  bootstrapAnalytics: vi.fn(),
  engineWorker: vi.fn(),
  whenViewerDefined: vi.fn(),
  makeTable: vi.fn(),
}));
vi.mock("./analyticsEngine", () => engine);

import { useMantineColorScheme } from "@mantine/core";
import { act, fireEvent } from "@testing-library/react";
import { analyticsView, engineRows } from "./analyticsTable";
import { TransactionsAnalyticsPage } from "./TransactionsAnalyticsPage";

const ROW = {
  tx_id: "sig1", watched_address: "W", mint: "SOL", symbol: "SOL", network: null, direction: "out", status: "confirmed",
  amount: 1_500_000_000, network_fee: 5000, provider_fee: 150_000, native_fee_symbol: "SOL", token_decimals: 9,
  from_address: "F", to_address: "T", timestamp: 1_700_000_000, created_at: 1_700_000_000, slot: null,
  confirmations: null, block_height: null, internal: false, raw_data: null, note: null, cluster: "devnet",
};

// The viewer element, recording what the page hands it and in which order. Its load ends once
// the table is made and, when a test sets `viewerDraws`, that has settled too (its first draw).
const viewerCalls: [string, unknown][] = [];
let viewerDraws: Promise<void> | null = null;
class FakeViewer extends HTMLElement {
  load(table: unknown) {
    viewerCalls.push(["load", table]);
    return Promise.all([table, viewerDraws]).then(([made]) => made);
  }
  restore(config: unknown) {
    viewerCalls.push(["restore", config]);
    return Promise.resolve();
  }
  delete() {
    return Promise.resolve();
  }
}

describe("TransactionsAnalyticsPage", () => {
  beforeAll(() => customElements.define("perspective-viewer", FakeViewer));
  beforeEach(() => {
    viewerCalls.length = 0;
    viewerDraws = null;
    engine.bootstrapAnalytics.mockReset().mockResolvedValue(undefined);
    engine.engineWorker.mockReset().mockResolvedValue({ name: "engine" });
    engine.whenViewerDefined.mockReset().mockResolvedValue(undefined);
    engine.makeTable.mockReset();
    installFakeBridge({ list_transactions: () => [ROW, { ...ROW, tx_id: "sig2" }] });
  });
  afterEach(() => vi.restoreAllMocks());

  it("hands the viewer its configuration and the table still being made, so that its first view is the configured one", async () => {
    let made: (table: unknown) => void = () => {};
    const table = { delete: vi.fn(async () => {}) };
    engine.makeTable.mockReturnValue(new Promise((resolve) => (made = resolve)));
    const { unmount } = renderWithProviders(<TransactionsAnalyticsPage />);

    await waitFor(() => expect(viewerCalls.map(([name]) => name)).toEqual(["load", "restore"]));
    const inUnits = engineRows([ROW, { ...ROW, tx_id: "sig2" }]);
    expect(viewerCalls[1]![1]).toEqual(analyticsView(inUnits, "light"));
    expect(screen.getByText("Loading…")).toBeInTheDocument();
    // The viewer waits on the table the engine is making from the records read, in their units.
    expect(engine.makeTable).toHaveBeenCalledWith({ name: "engine" }, inUnits.rows);
    made(table);
    await expect(viewerCalls[0]![1]).resolves.toBe(table);
    expect(await screen.findByText("2 records")).toBeInTheDocument();

    // The table stays with the viewer given back, for a later visit of the same records.
    unmount();
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(table.delete).not.toHaveBeenCalled();
  });

  it("gives its viewer back when left: a later visit of the same records keeps its table and view, one of other records loads anew", async () => {
    const tables = [{ delete: vi.fn(async () => {}) }, { delete: vi.fn(async () => {}) }];
    engine.makeTable.mockResolvedValueOnce(tables[0]).mockResolvedValueOnce(tables[1]);
    const visit = async (records: string) => {
      const page = renderWithProviders(<TransactionsAnalyticsPage />);
      expect(await screen.findByText(records)).toBeInTheDocument();
      expect(screen.queryByText("Bootstrapping Perspective…")).not.toBeInTheDocument();
      const viewer = document.querySelector<HTMLElement>("perspective-viewer")!;
      expect(viewer.style.display).toBe("");
      page.unmount();
      expect(viewer.isConnected).toBe(false);
      await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
      return viewer;
    };

    const viewer = await visit("2 records");
    // The same records: the same element, showing the same table and view, nothing asked of it.
    expect(await visit("2 records")).toBe(viewer);
    expect(viewerCalls.map(([name]) => name)).toEqual(["load", "restore"]);
    expect(engine.makeTable).toHaveBeenCalledTimes(1);

    // A new record: a new table in that element, and the one it showed is deleted.
    installFakeBridge({ list_transactions: () => [ROW, { ...ROW, tx_id: "sig2" }, { ...ROW, tx_id: "sig3" }] });
    expect(await visit("3 records")).toBe(viewer);
    expect(viewerCalls.map(([name]) => name)).toEqual(["load", "restore", "load", "restore"]);
    await expect(viewerCalls[2]![1]).resolves.toBe(tables[1]);
    expect(tables[0]!.delete).toHaveBeenCalledWith({ lazy: true });
    expect(tables[1]!.delete).not.toHaveBeenCalled();
  });

  it("ends loading when the viewer draws the table, not when the engine has made it: the placeholder stays until then", async () => {
    let drawn: () => void = () => {};
    viewerDraws = new Promise((resolve) => (drawn = resolve));
    const table = { delete: vi.fn(async () => {}) };
    engine.makeTable.mockResolvedValue(table);
    renderWithProviders(<TransactionsAnalyticsPage />);
    await waitFor(() => expect(engine.makeTable).toHaveBeenCalled());

    // Made but not yet drawn: once the page has taken the made table and everything it queued
    // after it has run (the next task), it still shows its loading and the placeholder.
    await act(async () => {
      await engine.makeTable.mock.results[0]!.value;
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(screen.getByText("Loading…")).toBeInTheDocument();
    expect(screen.getByText("Bootstrapping Perspective…")).toBeInTheDocument();

    drawn();
    expect(await screen.findByText("2 records")).toBeInTheDocument();
    expect(screen.queryByText("Bootstrapping Perspective…")).not.toBeInTheDocument();
  });

  it("reports a table that could not be made once, in the page, and shows the start-up placeholder again", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    let failed: (e: Error) => void = () => {};
    engine.makeTable.mockReturnValue(new Promise((_, reject) => (failed = reject)));
    renderWithProviders(<TransactionsAnalyticsPage />);
    // The viewer already waits on the table when its making fails.
    await waitFor(() => expect(viewerCalls.map(([name]) => name)).toEqual(["load", "restore"]));
    failed(new Error("table failed"));

    expect(await screen.findByText("Error: table failed")).toBeInTheDocument();
    expect(screen.getByText("0 records")).toBeInTheDocument();
    expect(screen.getByText("Bootstrapping Perspective…")).toBeInTheDocument();
    // The viewer's own load fails with it, and stays quiet about the page's failure.
    await expect(viewerCalls[0]![1]).rejects.toThrow("table failed");
    expect(error.mock.calls.filter(([text]) => text === "[perspective] error")).toEqual([["[perspective] error", new Error("table failed")]]);
  });

  it("re-themes the shown viewer when the colour scheme changes, without loading its table again", async () => {
    engine.makeTable.mockResolvedValue({ delete: vi.fn(async () => {}) });
    function Toggle() {
      const { setColorScheme } = useMantineColorScheme();
      return <button onClick={() => setColorScheme("dark")}>dark</button>;
    }
    renderWithProviders(
      <>
        <Toggle />
        <TransactionsAnalyticsPage />
      </>,
    );
    await waitFor(() => expect(viewerCalls.map(([name]) => name)).toEqual(["load", "restore"]));
    expect(viewerCalls[1]![1]).toMatchObject({ theme: "Pro Light" });

    fireEvent.click(screen.getByText("dark"));
    await waitFor(() => expect(viewerCalls.slice(2)).toEqual([["restore", { theme: "Pro Dark" }]]));
  });
});
