import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { errorLogStore } from "../../lib/errorLog";
import type { Handler } from "../../test/fakeBridge";
import { renderApp } from "../../test/app";
import { deferred } from "../../test/deferred";
import { testI18n } from "../../test/i18n";
import { findNotice, inlineStyledInCell } from "../../test/render";

beforeAll(async () => {
  await testI18n();
});

const OWNER = "Owner11111111111111111111111111111111111111";
const USDC = {
  owner: OWNER,
  address: "AtaUsdc1111111111111111111111111111111111111",
  mint: "MintUsdc111111111111111111111111111111111111",
  token_symbol: "USDC",
  balance: 5,
  raw_balance: 5_000_000,
  decimals: 6,
  is_frozen: false,
  program: "classic",
};
const LONG = {
  ...USDC,
  address: "AtaLong11111111111111111111111111111111111111",
  mint: "MintLong1111111111111111111111111111111111111",
  token_symbol: "ABCDEFGHIJKLMNOPQRSTU",
  raw_balance: 1_234_567_890_123,
  is_frozen: true,
  program: "2022",
};
const UNLISTED = { ...USDC, address: "AtaOther1111111111111111111111111111111111111", mint: "MintOther111111111111111111111111111111111111", token_symbol: "MintOther111111111111111111111111111111111111" };

const PATH = "/boxes/b-1/wallets/w-1/accounts?title=Spending";
const card = (address: string) => screen.getByRole("article", { name: address });
const drawer = () => screen.getByRole("dialog");
const path = () => screen.getByTestId("path").textContent;
const search = () => screen.getByTestId("search").textContent;

/** The rows of a list inside the window that `get_accounts` was asked for, as the back end answers. */
function windowOf<T>(rows: T[], a: Record<string, unknown>): T[] {
  const offset = typeof a.offset === "number" ? a.offset : 0;
  return typeof a.limit === "number" ? rows.slice(offset, offset + a.limit) : rows.slice(offset);
}

/** The wallet's rows by filter: "mint" the listed ones (USDC, LONG), "ata" the rest. */
function accountsBackEnd(rows = [USDC, LONG, UNLISTED]) {
  const listed = new Set([USDC.mint, LONG.mint]);
  const byFilter = (filter: unknown) =>
    filter === "mint" ? rows.filter((r) => listed.has(r.mint)) : filter === "ata" ? rows.filter((r) => !listed.has(r.mint)) : rows;
  const getAccounts = vi.fn<Handler>((a) => windowOf(byFilter(a.filter), a));
  const getAccountCounts = vi.fn<Handler>(() => ({ all: rows.length, mint: byFilter("mint").length, ata: byFilter("ata").length }));
  // The visit's read of the wallet's accounts from the chain has not answered yet: the list shown
  // is the stored one (the read and the reload after it have tests of their own).
  return { get_accounts: getAccounts, get_account_counts: getAccountCounts, sync_wallet_accounts: () => new Promise(() => {}) };
}

const listCalls = (bridge: { callsOf(c: string): Record<string, unknown>[] }) => bridge.callsOf("get_accounts");

describe("TokenAccountsPage", () => {
  it("on a refresh reads the chain into the table first, shows the new balance, and names a failed sync", async () => {
    let rows = [USDC];
    const handlers = {
      get_accounts: vi.fn<Handler>(() => rows),
      get_account_counts: () => ({ all: 1, mint: 1, ata: 0 }),
      sync_wallet_accounts: () => null,
      sync_all_accounts: vi.fn<Handler>(() => {
        rows = [{ ...USDC, balance: 7, raw_balance: 7_000_000 }];
        return null;
      }),
    };
    const { bridge } = renderApp({ loggedIn: true, path: PATH, handlers });
    await waitFor(() => expect(card(USDC.address)).toHaveTextContent("Balance:5.000000"));
    act(() => {
      void bridge.emit("pelmor:refresh", { scope: "wallets" });
    });
    act(() => {
      void bridge.emit("pelmor:refresh", { scope: "accounts" });
    });
    await waitFor(() => expect(card(USDC.address)).toHaveTextContent("Balance:7.000000"));
    expect(await screen.findByText("Token accounts synchronized")).toBeVisible();
    const order = bridge.calls.map((c) => c.cmd).filter((c) => c === "sync_all_accounts" || c === "get_accounts");
    expect(order.slice(-2)).toEqual(["sync_all_accounts", "get_accounts"]);
    expect(handlers.sync_all_accounts).toHaveBeenCalledTimes(1);

    const unread = "1 of 1 wallets could not be synchronized: Internal error: get_token_accounts_by_owner: HTTP status 500";
    handlers.sync_all_accounts.mockImplementation(() => {
      throw unread;
    });
    act(() => {
      void bridge.emit("pelmor:refresh", { scope: "all" });
    });
    expect(await screen.findByText(`Account sync failed: ${unread}`)).toBeVisible();
    await waitFor(() => expect(listCalls(bridge).filter((a) => a.filter === "all").length).toBeGreaterThanOrEqual(3));
    expect(card(USDC.address)).toHaveTextContent("Balance:7.000000");
  });

  it("reads the wallet's accounts from the chain on a visit; when it cannot, marks the stored balances and says why", async () => {
    let rows = [USDC];
    let node = "up";
    const handlers = {
      get_accounts: vi.fn<Handler>(() => rows),
      get_account_counts: () => ({ all: 1, mint: 1, ata: 0 }),
      sync_wallet_accounts: vi.fn<Handler>(() => {
        if (node === "down") throw "get_token_accounts_by_owner: error sending request: Connection refused";
        rows = [{ ...USDC, raw_balance: 6_000_000 }];
        return null;
      }),
    };
    const { unmount } = renderApp({ loggedIn: true, path: PATH, handlers });
    await waitFor(() => expect(card(USDC.address)).toHaveTextContent("Balance:6.000000"));
    expect(handlers.sync_wallet_accounts).toHaveBeenCalledWith({ walletId: "w-1" });
    expect(within(card(USDC.address)).getByTestId("balance")).toHaveAttribute("data-current", "true");
    unmount();

    node = "down";
    renderApp({ loggedIn: true, path: PATH, handlers });
    await waitFor(() => expect(within(card(USDC.address)).getByTestId("balance")).toHaveAttribute("data-current", "false"));
    expect(card(USDC.address)).toHaveTextContent("Balance:6.000000");
    expect(within(card(USDC.address)).getByRole("img", { name: "Balance not current" })).toBeInTheDocument();
    expect(await findNotice("Token balances could not be read from the chain")).toHaveTextContent(
      "The RPC node could not be reached.",
    );
  });

  it("shows each account's card and the filters when both kinds exist", async () => {
    const user = userEvent.setup({ delay: null });
    const { bridge } = renderApp({ loggedIn: true, path: PATH, handlers: accountsBackEnd() });
    expect(await screen.findByRole("heading", { level: 1, name: "Token Accounts for Wallet (Spending)" })).toBeVisible();

    const usdc = card(USDC.address);
    expect(within(usdc).getByRole("heading", { name: "USDC" })).toBeVisible();
    expect(usdc).toHaveTextContent("AtaUsd…111111");
    expect(usdc).toHaveTextContent("Balance:5.000000");
    expect(usdc).toHaveTextContent("Decimals: 6");
    expect(usdc).toHaveTextContent("Owner: Owne…1111");
    expect(within(usdc).getByTestId("status")).toHaveTextContent("Active (CLASSIC)");
    // The cards come a row a frame.
    const long = await screen.findByRole("article", { name: LONG.address });
    expect(within(long).getByRole("heading", { name: "ABCDEF…PQRSTU" })).toBeVisible();
    expect(long).toHaveTextContent("Balance:1M234k567.890123");
    expect(within(long).getByTestId("status")).toHaveTextContent("Frozen (TOKEN-2022)");
    // Nothing a scroll passes keeps memory in the web view.
    expect([usdc, long].flatMap(inlineStyledInCell)).toEqual([]);

    const filters = await screen.findByRole("group", { name: "Filter" });
    expect(within(filters).getAllByRole("button").map((b) => b.textContent)).toEqual(["All", "Mint Accounts", "ATA Accounts"]);
    await user.click(within(filters).getByRole("button", { name: "ATA Accounts" }));
    await waitFor(() => expect(screen.getAllByRole("article").map((a) => a.getAttribute("aria-label"))).toEqual([UNLISTED.address]));
    expect(within(filters).getByRole("button", { name: "ATA Accounts" })).toHaveAttribute("aria-pressed", "true");
    // The counts were read once, in one call; each filter's list once.
    expect(bridge.callsOf("get_account_counts")).toEqual([{ walletId: "w-1" }]);
    expect(listCalls(bridge).map((a) => a.filter)).toEqual(["all", "ata"]);
  });

  it.each([
    ["a single account", [USDC]],
    ["no unlisted account", [USDC, LONG]],
  ])("hides the filters with %s", async (_, rows) => {
    renderApp({ loggedIn: true, path: PATH, handlers: accountsBackEnd(rows) });
    await screen.findByRole("article", { name: USDC.address });
    // The filters stand while the counts are unknown and go once they are read.
    await waitFor(() => expect(screen.queryByRole("group", { name: "Filter" })).toBeNull());
  });

  it("narrows the list to a linked account, and shows every card when the wallet has none such", async () => {
    renderApp({ loggedIn: true, path: `${PATH}&accountAddress=%20${LONG.address}%20`, handlers: accountsBackEnd() });
    expect(await screen.findByRole("heading", { name: "Token Accounts for Wallet (Spending) – filtered" })).toBeVisible();
    expect(screen.getAllByRole("article")).toHaveLength(1);
    expect(screen.queryByRole("group", { name: "Filter" })).toBeNull();
  });

  it("shows the list of the latest filter, and keeps the shown list when a reload fails", async () => {
    const user = userEvent.setup({ delay: null });
    const slowAta = deferred<unknown>();
    let holdAta = false;
    let fail = false;
    const handlers = accountsBackEnd();
    const base = handlers.get_accounts.getMockImplementation()!;
    handlers.get_accounts.mockImplementation((a) => {
      if (fail) throw "database is locked";
      if (holdAta && a.filter === "ata") return slowAta.promise;
      return base(a);
    });
    renderApp({ loggedIn: true, path: PATH, handlers });
    await screen.findByRole("article", { name: USDC.address });
    holdAta = true;
    // "ATA Accounts" is still under way when the user picks "Mint Accounts".
    await user.click(screen.getByRole("button", { name: "ATA Accounts" }));
    await user.click(screen.getByRole("button", { name: "Mint Accounts" }));
    await waitFor(() => expect(screen.getAllByRole("article")).toHaveLength(2));
    await act(async () => slowAta.resolve([UNLISTED]));
    expect(screen.getAllByRole("article").map((a) => a.getAttribute("aria-label"))).toEqual([USDC.address, LONG.address]);

    fail = true;
    await user.click(screen.getByRole("button", { name: "All" }));
    expect(await findNotice("Failed to load token accounts")).toHaveTextContent(
      "database is locked See the error log for details.",
    );
    expect(errorLogStore.getState().current).toMatchObject({
      title: "Failed to load token accounts",
      message: "database is locked",
      details: "WalletId: w-1, Filter: all, Account: n/a",
    });
    expect(screen.getAllByRole("article")).toHaveLength(2);
  });

  const THAW_REASON =
    "Internal error: send tx: RPC response error -32002: the signer is not the mint's freeze authority (Transaction " +
    "simulation failed: Error processing Instruction 0: custom program error: 0x4)";
  const THAW_REFUSED =
    `${THAW_REASON}; 3 log messages:\n  Program TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA invoke [1]\n` +
    "  Program log: Instruction: ThawAccount\n  Program log: Error: owner does not match\n";

  it("freezes an account with its progress, reloads the list and closes the drawer; a failure says why", async () => {
    const user = userEvent.setup({ delay: null });
    const rows = [{ ...USDC }];
    const freeze = deferred<unknown>();
    const { bridge } = renderApp({
      loggedIn: true,
      path: PATH,
      handlers: {
        get_accounts: () => rows.map((r) => ({ ...r })),
        get_account_counts: () => ({ all: 1, mint: 1, ata: 0 }),
        freeze_account: () => freeze.promise,
        thaw_account: () => {
          throw THAW_REFUSED;
        },
      },
    });
    await user.click(within(await screen.findByRole("article", { name: USDC.address })).getByRole("button", { name: "Edit account" }));
    expect(within(drawer()).getByText("ACTIVE")).toBeVisible();
    expect(within(drawer()).getByLabelText("ATA")).toHaveValue(USDC.address);
    expect(within(drawer()).getByLabelText("Owner")).toHaveValue(OWNER);
    expect(within(drawer()).getByText("classic")).toBeVisible();

    await user.click(within(drawer()).getByRole("button", { name: "Freeze account" }));
    expect(screen.getByRole("status", { name: "Token account" })).toBeInTheDocument();
    expect(within(drawer()).getByText("Stage: starting")).toBeVisible();
    act(() => void bridge.emit("account-freeze-progress", "done"));
    expect(within(drawer()).getByText("Stage: done")).toBeVisible();
    expect(bridge.callsOf("freeze_account")).toEqual([{ walletId: "w-1", tokenAccount: USDC.address, mint: USDC.mint }]);
    rows[0]!.is_frozen = true;
    const listedBefore = bridge.callsOf("get_accounts").length;
    await act(async () => freeze.resolve("5ig"));
    expect(await screen.findByText("Account frozen")).toBeVisible();
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(screen.queryByRole("status", { name: "Token account" })).toBeNull();
    await waitFor(() => expect(within(card(USDC.address)).getByTestId("status")).toHaveTextContent("Frozen"));
    expect(bridge.callsOf("get_accounts").length).toBe(listedBefore + 1);

    await user.click(within(card(USDC.address)).getByRole("button", { name: "Edit account" }));
    await user.click(within(drawer()).getByRole("button", { name: "Unfreeze account" }));
    // The notice says the reason; the program logs stay in the error log.
    const notice = await findNotice("Unfreeze failed");
    expect(notice).toHaveTextContent(`${THAW_REASON} See the error log for details.`);
    expect(notice).not.toHaveTextContent("owner does not match");
    expect(errorLogStore.getState().current).toMatchObject({ title: "Unfreeze failed", message: THAW_REFUSED });
    expect(within(drawer()).getByText("FROZEN")).toBeVisible();
    expect(within(drawer()).queryByText(/^Stage:/)).toBeNull();
  });

  it("creates the associated account of a listed mint from Ctrl+N, syncs the accounts and reloads the list, not the counts", async () => {
    const user = userEvent.setup({ delay: null });
    const rows = [USDC];
    const { bridge } = renderApp({
      loggedIn: true,
      path: PATH,
      handlers: {
        get_accounts: () => rows,
        get_account_counts: () => ({ all: rows.length, mint: rows.length, ata: 0 }),
        mints_load_with_supply: () => [
          { id: "m1", symbol: "USDC", address: USDC.mint, decimals: 6, supply: 1e12 },
          { id: "m2", symbol: "NOADDR", address: "", decimals: 0, supply: null },
          { id: "m3", symbol: "BONK", address: "MintBonk", decimals: 5 },
        ],
        create_account: (a) => {
          rows.push({ ...USDC, address: "AtaBonk", mint: "MintBonk", token_symbol: "BONK" });
          return { signature: "sig", ata: "AtaBonk", owner: OWNER, mint: (a.input as { mint: string }).mint, program: "classic" };
        },
      },
    });
    await screen.findByRole("article", { name: USDC.address });
    await waitFor(() => expect(bridge.callsOf("get_account_counts")).toHaveLength(1));
    expect(bridge.callsOf("get_accounts")).toHaveLength(1);
    fireEvent.keyDown(window, { key: "n", ctrlKey: true });
    expect(await within(drawer()).findByText("Create Token Account")).toBeVisible();
    const create = within(drawer()).getByRole("button", { name: "Create account" });
    expect(create).toBeDisabled();
    await user.click(within(drawer()).getByRole("textbox", { name: "Token mint" }));
    expect((await screen.findAllByRole("option")).map((o) => o.textContent)).toEqual(["USDC", "BONK"]);
    await user.click(screen.getByRole("option", { name: "BONK" }));
    await user.click(create);

    expect(await screen.findByText("Account created")).toBeVisible();
    expect(bridge.callsOf("create_account")).toEqual([{ input: { walletId: "w-1", mint: "MintBonk" } }]);
    expect(await screen.findByText("Token accounts synchronized")).toBeVisible();
    expect(bridge.callsOf("sync_all_accounts")).toHaveLength(1);
    expect(bridge.callsOf("wallet_sync_all_sol_balances")).toHaveLength(0);
    expect(await screen.findByRole("article", { name: "AtaBonk" })).toBeVisible();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(bridge.callsOf("get_accounts")).toHaveLength(2);
    expect(bridge.callsOf("get_account_counts")).toHaveLength(1);
  });

  it("holds the freeze switch of an account while its freeze or thaw may still land, and only that account's", async () => {
    const user = userEvent.setup({ delay: null });
    const { bridge } = renderApp({
      loggedIn: true,
      path: PATH,
      handlers: {
        ...accountsBackEnd([USDC, LONG]),
        pending_sends_of_wallet: () => [
          { signature: "SigFreeze", kind: "account_freeze", subject: USDC.address, details: { token_account: USDC.address, mint: USDC.mint, action: "freeze" } },
        ],
      },
    });
    await user.click(within(await screen.findByRole("article", { name: USDC.address })).getByRole("button", { name: "Edit account" }));
    const notice = within(await within(drawer()).findByTestId("pending-send"));
    expect(notice.getByText(new RegExp(`freezing the token account ${USDC.address}.*signature SigFreeze`))).toBeVisible();
    const freeze = within(drawer()).getByRole("button", { name: "Freeze account" });
    expect(freeze).toBeDisabled();
    fireEvent.submit(freeze.closest("form")!);
    expect(bridge.callsOf("freeze_account")).toEqual([]);
    expect(bridge.callsOf("pending_sends_of_wallet")).toContainEqual({ walletId: "w-1" });

    await user.click(within(drawer()).getByRole("button", { name: "Close" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await user.click(within(card(LONG.address)).getByRole("button", { name: "Edit account" }));
    expect(await within(drawer()).findByRole("button", { name: "Unfreeze account" })).toBeEnabled();
    expect(within(drawer()).queryByTestId("pending-send")).toBeNull();
  });

  it("holds Create account after an unknown outcome for that mint, also once the drawer is opened again, until the chain settles it", async () => {
    const user = userEvent.setup({ delay: null });
    const SIG = "3".repeat(88);
    const unknown = `send: outcome unknown for signature ${SIG}: error sending request: Connection refused; look it up before sending again`;
    let held: Record<string, unknown>[] = [];
    const { bridge } = renderApp({
      loggedIn: true,
      path: PATH,
      handlers: {
        get_accounts: () => [USDC],
        get_account_counts: () => ({ all: 1, mint: 1, ata: 0 }),
        mints_load_with_supply: () => [
          { id: "m1", symbol: "USDC", address: USDC.mint, decimals: 6, supply: 1e12 },
          { id: "m3", symbol: "BONK", address: "MintBonk", decimals: 5 },
        ],
        create_account: () => {
          held = [{ signature: SIG, kind: "account_create", subject: "MintBonk", details: { mint: "MintBonk", owner: OWNER } }];
          throw unknown;
        },
        pending_sends_of_wallet: (a) => (a.walletId === "w-1" ? held : []),
        settle_pending_send: () => {
          held = [];
          return "dropped";
        },
      },
    });
    await screen.findByRole("article", { name: USDC.address });
    const openAndChoose = async (symbol: string) => {
      if (screen.queryByRole("dialog") === null) fireEvent.keyDown(window, { key: "n", ctrlKey: true });
      await user.click(await within(await screen.findByRole("dialog")).findByRole("textbox", { name: "Token mint" }));
      await user.click(await screen.findByRole("option", { name: symbol }));
    };
    const create = () => within(drawer()).getByRole("button", { name: "Create account" });
    await openAndChoose("BONK");
    await user.click(create());
    expect(await findNotice("Outcome unknown")).toBeVisible();
    expect(within(await within(drawer()).findByTestId("pending-send")).getByText(new RegExp(`creating the token account of mint MintBonk.*${SIG}`))).toBeVisible();
    expect(create()).toBeDisabled();
    fireEvent.click(create());
    expect(bridge.callsOf("create_account")).toHaveLength(1);

    await user.click(within(drawer()).getByRole("button", { name: "Close" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await openAndChoose("BONK");
    await within(drawer()).findByTestId("pending-send");
    expect(create()).toBeDisabled();
    // Another mint's account is not held.
    await openAndChoose("USDC");
    await waitFor(() => expect(within(drawer()).queryByTestId("pending-send")).toBeNull());
    expect(create()).toBeEnabled();

    await openAndChoose("BONK");
    await user.click(within(await within(drawer()).findByTestId("pending-send")).getByRole("button", { name: "Check its outcome" }));
    expect(await findNotice("Pending transaction expired")).toHaveTextContent("you may send it again");
    await waitFor(() => expect(create()).toBeEnabled());
    expect(bridge.callsOf("create_account")).toHaveLength(1);
  });

  it("reads a long list a page at a time: the first page and the count, then the rows a scroll brings", async () => {
    const many = Array.from({ length: 250 }, (_, i) => ({ ...USDC, address: `Ata${String(i).padStart(4, "0")}`, token_symbol: `T${i}` }));
    const { bridge } = renderApp({ loggedIn: true, path: PATH, handlers: accountsBackEnd(many) });
    await screen.findByRole("article", { name: "Ata0000" });
    expect(listCalls(bridge)).toEqual([{ walletId: "w-1", filter: "all", offset: 0, limit: 100 }]);
    // One reading of the counts gives the filters and the list's length.
    expect(bridge.callsOf("get_account_counts")).toHaveLength(1);

    const first = screen.getAllByRole("article")[0]!;
    const host = first.closest("[style*='position: absolute']")!.parentElement!;
    // Row 220 at the top of the window (cards of 200 px and gaps of 16 px, one column).
    host.getBoundingClientRect = () => ({ top: -216 * 220, bottom: 0, left: 0, right: 0, width: 0, height: 0, x: 0, y: 0, toJSON: () => null });
    await act(async () => {
      window.dispatchEvent(new Event("resize"));
      await new Promise((resolve) => requestAnimationFrame(() => resolve(null)));
    });
    expect(await screen.findByRole("article", { name: "Ata0220" })).toBeVisible();
    expect(screen.queryByRole("article", { name: "Ata0000" })).toBeNull();
    expect(listCalls(bridge).slice(1)).toEqual([{ walletId: "w-1", filter: "all", offset: 200, limit: 100 }]);
    expect(bridge.callsOf("get_account_counts")).toHaveLength(1);
  });

  it("sends tokens from a card to the transfer page with the wallet and the account", async () => {
    const user = userEvent.setup({ delay: null });
    renderApp({ loggedIn: true, path: PATH, handlers: { ...accountsBackEnd([USDC]), wallet_list_with_box: () => [], wallet_list_with_box_and_secret: () => [] } });
    await user.click(within(await screen.findByRole("article", { name: USDC.address })).getByRole("button", { name: "Send tokens" }));
    await waitFor(() => expect(path()).toBe("/transfer"));
    expect(Object.fromEntries(new URLSearchParams(search() ?? ""))).toEqual({ mode: "spl", senderWalletId: "w-1", accountAddress: USDC.address });
  });
});
