import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createGrid } from "ag-grid-community";
import { describe, expect, it, vi } from "vitest";
import { endKeptForWindow } from "../../lib/keptForWindow";
import { installFakeBridge } from "../../test/fakeBridge";
import { renderWithProviders } from "../../test/render";
import { TransactionsGridPage } from "./TransactionsGridPage";

// The page's grids, counted as they are made: a grid made into a page already left is detached
// from the document, where no query would find it.
vi.mock("ag-grid-community", async (importOriginal) => {
  const grid = await importOriginal<typeof import("ag-grid-community")>();
  return { ...grid, createGrid: vi.fn(grid.createGrid) };
});

// The page's first load as the quiet moments see it: when it began, and whether it has ended.
const firstLoads = vi.hoisted(() => [] as { ended: boolean }[]);
vi.mock("../../lib/quietThread", async (importOriginal) => {
  const quiet = await importOriginal<typeof import("../../lib/quietThread")>();
  return {
    ...quiet,
    firstLoadUnderWay: () => {
      const end = quiet.firstLoadUnderWay();
      const load = { ended: false };
      firstLoads.push(load);
      return () => {
        load.ended = true;
        end();
      };
    },
  };
});

const ROW = {
  tx_id: "sig1", watched_address: "W", mint: "SOL", symbol: "SOL", network: null, direction: "out", status: "confirmed",
  amount: 1_500_000_000, network_fee: 5000, provider_fee: 150_000, native_fee_symbol: "SOL", token_decimals: 9,
  from_address: "F", to_address: "T", timestamp: 1_700_000_000, created_at: 1_700_000_000, slot: null,
  confirmations: null, block_height: null, internal: false, raw_data: null, note: null, cluster: "devnet",
};

// The grid's paging summary: which of how many rows it holds ("1 to 2 of 2").
function pagingSummary(container: HTMLElement): string | undefined {
  return container.querySelector(".ag-paging-row-summary-panel")?.textContent?.replace(/\s+/g, " ").trim();
}

describe("TransactionsGridPage", () => {
  it("reads the newest 200 records once and counts them, with every grid feature it uses registered", async () => {
    // The grid names a feature whose module was not registered on the console, and leaves it out.
    const error = vi.spyOn(console, "error");
    const warn = vi.spyOn(console, "warn");
    const bridge = installFakeBridge({ list_transactions: () => [ROW, { ...ROW, tx_id: "sig2" }] });
    const { container } = renderWithProviders(<TransactionsGridPage />);
    expect(await screen.findByText("2 records")).toBeInTheDocument();
    await waitFor(() => expect(pagingSummary(container)).toBe("1 to 2 of 2"));
    expect(bridge.callsOf("list_transactions")).toEqual([{ limit: 200, offset: 0 }]);
    const gridMessages = [...error.mock.calls, ...warn.mock.calls].filter((call) => String(call[0]).includes("AG Grid"));
    expect(gridMessages).toEqual([]);
    error.mockRestore();
    warn.mockRestore();
  });

  it("makes one grid after the first paint, hands it the rows read and each search's rows, and takes it down when left", async () => {
    installFakeBridge({ list_transactions: () => [ROW, { ...ROW, tx_id: "sig2", symbol: "PLM", mint: "M" }] });
    const user = userEvent.setup();
    const { container, unmount } = renderWithProviders(<TransactionsGridPage />);
    // The page's first frame is drawn without the grid.
    expect(container.querySelector(".ag-root-wrapper")).toBeNull();
    await waitFor(() => expect(pagingSummary(container)).toBe("1 to 2 of 2"));
    await user.type(screen.getByRole("textbox", { name: "Search transactions" }), "plm");
    await waitFor(() => expect(pagingSummary(container)).toBe("1 to 1 of 1"));
    expect(screen.getByText("2 records")).toBeInTheDocument();
    await user.clear(screen.getByRole("textbox", { name: "Search transactions" }));
    await waitFor(() => expect(pagingSummary(container)).toBe("1 to 2 of 2"));
    expect(container.querySelectorAll(".ag-root-wrapper")).toHaveLength(1);
    const made = vi.mocked(createGrid).mock.results.at(-1)?.value as ReturnType<typeof createGrid>;
    unmount();
    expect(document.querySelector(".ag-root-wrapper")).toBeNull();
    // Its teardown comes once the window is quiet: a grid left behind would keep its rows.
    await waitFor(() => expect(made.isDestroyed()).toBe(true), { timeout: 5000 });
  });

  // A refresh first settles the transfers whose outcome was unknown, so that a finalized one is in
  // the rows read after it; a settlement that fails (no node) still reads the log.
  it.each([
    ["settled", true],
    ["not settled", false],
  ])("on a refresh, settles the pending transfers and then reads the log again (%s)", async (_name, settles) => {
    const order: string[] = [];
    let rows = [ROW];
    const bridge = installFakeBridge({
      list_transactions: () => {
        order.push("list");
        return rows;
      },
      settle_pending_transfers: () => {
        order.push("settle");
        if (!settles) throw "error sending request: Connection refused";
        rows = [ROW, { ...ROW, tx_id: "landed-late" }];
        return { logged: 1, dropped: 0, pending: 0 };
      },
    });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    renderWithProviders(<TransactionsGridPage />);
    expect(await screen.findByText("1 records")).toBeInTheDocument();
    void bridge.emit("pelmor:refresh", { scope: "all" });
    await waitFor(() => expect(order).toEqual(["list", "settle", "list"]));
    expect(await screen.findByText(settles ? "2 records" : "1 records")).toBeInTheDocument();
    warn.mockRestore();
  });

  it("holds quiet work back from its first paint until the grid shows the rows read, and no longer once left", async () => {
    let answer: (rows: unknown[]) => void = () => {};
    installFakeBridge({ list_transactions: () => new Promise((resolve) => (answer = resolve)) });
    firstLoads.length = 0;
    const { container, unmount } = renderWithProviders(<TransactionsGridPage />);
    await waitFor(() => expect(firstLoads).toEqual([{ ended: false }]));
    // The grid is made and waits, loading, for the read.
    await waitFor(() => expect(container.querySelector(".ag-root-wrapper")).not.toBeNull());
    expect(firstLoads).toEqual([{ ended: false }]);
    answer([ROW]);
    await waitFor(() => expect(pagingSummary(container)).toBe("1 to 1 of 1"));
    expect(firstLoads).toEqual([{ ended: true }]);
    unmount();

    // A page left while it still reads ends its load with it.
    installFakeBridge({ list_transactions: () => new Promise(() => {}) });
    firstLoads.length = 0;
    renderWithProviders(<TransactionsGridPage />).unmount();
    expect(firstLoads).toEqual([{ ended: true }]);
  });

  it("makes no grid for a page left before its first paint", async () => {
    installFakeBridge({ list_transactions: () => [ROW] });
    vi.mocked(createGrid).mockClear();
    const { unmount } = renderWithProviders(<TransactionsGridPage />);
    unmount();
    // A page opened after it makes its grid in as many frames: by then the first page's would be made.
    const { container } = renderWithProviders(<TransactionsGridPage />);
    await waitFor(() => expect(container.querySelector(".ag-root-wrapper")).not.toBeNull());
    expect(createGrid).toHaveBeenCalledTimes(1);
  });

  it("shows why the log could not be read instead of claiming it is empty", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    installFakeBridge({ list_transactions: () => Promise.reject("This App hasn't been unsealed yet. ??????") });
    renderWithProviders(<TransactionsGridPage />);
    expect(await screen.findByRole("alert")).toHaveTextContent("This App hasn't been unsealed yet. ??????");
    expect(screen.queryByText("0 records")).not.toBeInTheDocument();
    expect(warn).toHaveBeenCalledWith("Failed to load transactions:", "This App hasn't been unsealed yet. ??????");
    warn.mockRestore();
  });

  // Last: ending the document ends the grid rehearsed for the window too.
  it("ends a grid left behind with the document, when that ends before the quiet moment", async () => {
    installFakeBridge({ list_transactions: () => [ROW] });
    const { container, unmount } = renderWithProviders(<TransactionsGridPage />);
    await waitFor(() => expect(pagingSummary(container)).toBe("1 to 1 of 1"));
    const made = vi.mocked(createGrid).mock.results.at(-1)?.value as ReturnType<typeof createGrid>;
    unmount();
    expect(made.isDestroyed()).toBe(false);
    endKeptForWindow();
    expect(made.isDestroyed()).toBe(true);
  });
});
