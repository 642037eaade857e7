import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import i18next from "i18next";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { Handler } from "../../test/fakeBridge";
import { renderApp } from "../../test/app";
import { deferred } from "../../test/deferred";
import { testI18n } from "../../test/i18n";
import { ACCOUNT_CHOICES } from "./TokenTransferTab";

beforeAll(async () => {
  await testI18n();
});

afterEach(() => {
  vi.useRealTimers();
});

const PAYER_KEY = "So11111111111111111111111111111111111111112";
const OTHER_KEY = "Vote111111111111111111111111111111111111111";
const WATCH_KEY = "Stake11111111111111111111111111111111111111";
const EVM = "0x" + "ab".repeat(20);

const row = (id: string, box: string, title: string, public_key: string, key_scheme = "solana_ed25519") => ({
  id,
  box_id: `b-${box}`,
  box_title: box,
  title,
  public_key,
  key_scheme,
});
const SPENDING = row("w-1", "Main", "Spending", PAYER_KEY);
const SAVINGS = row("w-2", "Main", "Savings", OTHER_KEY);
const BRIDGE = row("w-3", "Side", "Bridge", EVM, "evm_secp256k1");
const WATCHED = row("w-4", "Side", "Watched", WATCH_KEY);

const ACCOUNT = {
  owner: PAYER_KEY,
  address: "AtaUsdc1111111111111111111111111111111111111",
  mint: "MintUsdc111111111111111111111111111111111111",
  token_symbol: "USDC",
  balance: 5,
  raw_balance: 5_000_000,
  decimals: 6,
  is_frozen: false,
  program: "2022",
};
const NAMELESS = { ...ACCOUNT, address: "AtaNameless11111111111111111111111111111111", mint: "QwErTyMint11111111111111111111111111111111", token_symbol: "" };

type Account = typeof ACCOUNT;

/** The window of the accounts a search finds, as the back end lists a wallet's accounts. */
function listed(rows: Account[], a: Record<string, unknown>): Account[] {
  const search = a.search as string | undefined;
  const found =
    search === undefined
      ? rows
      : rows.filter((r) => r.token_symbol.toLowerCase().includes(search.toLowerCase()) || r.address.startsWith(search) || r.mint.startsWith(search));
  const offset = (a.offset as number | undefined) ?? 0;
  const limit = a.limit as number | undefined;
  return found.slice(offset, limit === undefined ? undefined : offset + limit);
}

function transferBackEnd(extra: Record<string, Handler> = {}): Record<string, Handler> {
  return {
    wallet_list_with_box_and_secret: () => [SPENDING, SAVINGS, BRIDGE],
    wallet_list_with_box: () => [SPENDING, SAVINGS, BRIDGE, WATCHED],
    get_sol_balance_cmd: (a) => {
      if (a.pubkey === PAYER_KEY) return 2;
      if (a.pubkey === OTHER_KEY) return 0.25;
      throw "Invalid public key";
    },
    get_sol_to_usdc_quote_cmd: (a) => Number(a.amountLamports) / 1e9 * 150,
    get_accounts: (a) => (a.walletId === "w-1" || a.walletId === "w-4" ? listed([ACCOUNT, NAMELESS], a) : []),
    pending_transfers_from: () => [],
    ...extra,
  };
}

const tab = () => within(screen.getByRole("tabpanel"));
const section = (heading: string) => within(tab().getByRole("heading", { name: heading }).parentElement!);
const estimate = () => screen.getByTestId("estimate");

function type(label: string, value: string, where = "Amount") {
  fireEvent.change(section(where).getByLabelText(label), { target: { value } });
}

/** Starts a SOL transfer whose answer the test gives with `sent`; answers once the overlay shows. */
async function startAwaitedSolTransfer(user: ReturnType<typeof userEvent.setup>) {
  const sent = deferred<unknown>();
  const { bridge } = renderApp({
    loggedIn: true,
    path: "/transfer?senderWalletId=w-1",
    handlers: transferBackEnd({ transfer_sol_to_sol: () => sent.promise }),
  });
  await waitFor(() => expect(section("Payer").getByText("Balance: 2.000000 SOL")).toBeVisible());
  type("Public key", OTHER_KEY, "Receiver");
  await user.click(section("Amount").getByRole("button", { name: "Transfer" }));
  expect(screen.getByRole("status", { name: "Transfer" })).toBeInTheDocument();
  return { bridge, sent };
}

describe("TransferPage, SOL tab", () => {
  it("takes the linked wallet as payer with its balance, offers wallets grouped by box, and a keyless one is no payer", async () => {
    const user = userEvent.setup({ delay: null });
    const { unmount } = renderApp({ loggedIn: true, path: "/transfer?mode=sol&senderWalletId=w-1", handlers: transferBackEnd() });
    expect(await screen.findByRole("tab", { name: "SOL", selected: true })).toBeVisible();
    await waitFor(() => expect(section("Payer").getByLabelText("Public key")).toHaveValue(PAYER_KEY));
    await waitFor(() => expect(section("Payer").getByText("Balance: 2.000000 SOL")).toBeVisible());
    await user.click(section("Receiver").getByRole("textbox", { name: "Receiver" }));
    const listbox = await screen.findByRole("listbox");
    expect(within(listbox).getAllByRole("option").map((o) => o.textContent)).toEqual(["Spending", "Savings", "Bridge", "Watched"]);
    expect(within(listbox).getByText("Main")).toBeVisible();
    expect(within(listbox).getByText("Side")).toBeVisible();
    unmount();

    renderApp({ loggedIn: true, path: "/transfer?senderWalletId=w-4", handlers: transferBackEnd() });
    expect(await screen.findByRole("tab", { name: "SOL", selected: true })).toBeVisible();
    await waitFor(() => expect(section("Payer").getByText("Balance: –")).toBeInTheDocument());
    expect(section("Payer").getByLabelText("Public key")).toHaveValue("");
  });

  it("checks as the user types and shows the estimate of the amount typed last", async () => {
    const quotes: { amountLamports: unknown; answer: ReturnType<typeof deferred<number>> }[] = [];
    const { bridge } = renderApp({
      loggedIn: true,
      path: "/transfer?senderWalletId=w-1",
      handlers: transferBackEnd({
        get_sol_to_usdc_quote_cmd: (a) => {
          const answer = deferred<number>();
          quotes.push({ amountLamports: a.amountLamports, answer });
          return answer.promise;
        },
      }),
    });
    await waitFor(() => expect(section("Payer").getByText("Balance: 2.000000 SOL")).toBeVisible());
    await waitFor(() => expect(quotes.map((q) => q.amountLamports)).toEqual([100_000_000]));
    await act(async () => quotes[0]!.answer.resolve(100));
    expect(estimate()).toHaveTextContent("≈ 100.00 USDC≈ 93.00 €");

    type("Amount (SOL)", "0.000000029");
    type("Amount (SOL)", "1.5");
    expect(quotes.map((q) => q.amountLamports)).toEqual([100_000_000, 29, 1_500_000_000]);
    // The later amount's answer comes first; the earlier one arriving afterwards is dropped.
    await act(async () => quotes[2]!.answer.resolve(225));
    await act(async () => quotes[1]!.answer.resolve(0.0000044));
    expect(estimate()).toHaveTextContent("≈ 225.00 USDC≈ 209.25 €");

    type("Amount (SOL)", "3");
    expect(await section("Amount").findByText("Amount exceeds current balance.")).toBeVisible();
    type("Amount (SOL)", "0");
    expect(section("Amount").getByText("Amount must be greater than zero.")).toBeVisible();
    expect(estimate()).toHaveTextContent("≈ – USDC≈ – €");
    type("Amount (SOL)", "");
    expect(section("Amount").getByText("Amount is required.")).toBeVisible();
    // Text the field cannot read stays as typed, is said to be no number and asks no estimate.
    for (const unread of ["1,000.5", "1e-3"]) {
      type("Amount (SOL)", unread);
      expect(section("Amount").getByLabelText("Amount (SOL)")).toHaveValue(unread);
      expect(section("Amount").getByText("Enter a plain number such as 1000.5.")).toBeVisible();
      expect(estimate()).toHaveTextContent("≈ – USDC≈ – €");
    }
    type("Amount (SOL)", "0.0000000005");
    expect(section("Amount").getByText("SOL has 9 decimals.")).toBeVisible();
    expect(quotes).toHaveLength(4);

    // What the amount does, before it is sent: the provider fee comes out of it.
    type("Amount (SOL)", "0.0005");
    expect(screen.getByTestId("sol-preview")).toHaveTextContent(
      "Recipient receives: 0.00035 SOLProvider fee (taken from the amount): 0.00015 SOLNetwork fee (paid on top by the payer): 0.000005 SOL",
    );
    type("Amount (SOL)", "0.00015");
    expect(section("Amount").getByText("Amount must be more than the provider fee of 0.00015 SOL.")).toBeVisible();
    expect(screen.getByTestId("sol-preview")).toHaveTextContent("Recipient receives: –");
    // The whole balance leaves nothing for the network's fee.
    type("Amount (SOL)", "2");
    expect(section("Amount").getByText("The balance does not cover the amount and the network fee of 0.000005 SOL.")).toBeVisible();
    type("Amount (SOL)", "1.999995");
    expect(section("Amount").queryByText(/balance/)).toBeNull();

    type("Public key", "0OIl".repeat(9), "Receiver");
    expect(section("Receiver").getByText("Invalid Solana address format.")).toBeVisible();
    type("Public key", ` ${PAYER_KEY} `, "Receiver");
    expect(section("Receiver").getByText("Sender and receiver must not be the same address.")).toBeVisible();
    type("Public key", OTHER_KEY, "Receiver");
    expect(section("Receiver").queryByText(/address/)).toBeNull();
    await waitFor(() => expect(section("Receiver").getByText("Balance: 0.250000 SOL")).toBeVisible());
    // The payer's key typed as receiver is refused, yet its balance is read like any address's.
    expect(bridge.callsOf("get_sol_balance_cmd").map((a) => a.pubkey)).toEqual([PAYER_KEY, PAYER_KEY, OTHER_KEY]);
  });

  it("stops at the first failed check in the page's order", async () => {
    const user = userEvent.setup({ delay: null });
    const { bridge } = renderApp({ loggedIn: true, path: "/transfer", handlers: transferBackEnd() });
    await user.click(await screen.findByRole("button", { name: "Transfer" }));
    expect(await screen.findByText("Sender wallet not found.")).toBeVisible();
    expect(screen.getByText("Transfer error")).toBeVisible();
    await user.click(screen.getByRole("button", { name: "Close" }));

    await user.click(section("Payer").getByRole("textbox", { name: "Payer" }));
    await user.click(await screen.findByRole("option", { name: "Spending" }));
    await waitFor(() => expect(section("Payer").getByText("Balance: 2.000000 SOL")).toBeVisible());
    type("Amount (SOL)", "0");
    await user.click(section("Amount").getByRole("button", { name: "Transfer" }));
    expect(section("Receiver").getByText("Receiver address is required.")).toBeVisible();
    type("Public key", "1".repeat(31), "Receiver");
    await user.click(section("Amount").getByRole("button", { name: "Transfer" }));
    expect(section("Receiver").getByText("Invalid Solana address (must be valid Base58 address).")).toBeVisible();
    type("Public key", OTHER_KEY, "Receiver");
    type("Amount (SOL)", "");
    await user.click(section("Amount").getByRole("button", { name: "Transfer" }));
    expect(section("Amount").getByText("Amount must be greater than zero.")).toBeVisible();
    type("Amount (SOL)", "2.5");
    await user.click(section("Amount").getByRole("button", { name: "Transfer" }));
    expect(section("Amount").getByText("Amount exceeds current balance.")).toBeVisible();
    type("Amount (SOL)", "2");
    await user.click(section("Amount").getByRole("button", { name: "Transfer" }));
    expect(section("Amount").getByText("The balance does not cover the amount and the network fee of 0.000005 SOL.")).toBeVisible();
    type("Amount (SOL)", "1,5");
    await user.click(section("Amount").getByRole("button", { name: "Transfer" }));
    expect(section("Amount").getByText("Enter a plain number such as 1000.5.")).toBeVisible();
    expect(bridge.callsOf("transfer_sol_to_sol")).toEqual([]);
  });

  it("sends the payer's SOL, syncs the balances and reads both again; a failure shows the back end's text", async () => {
    const user = userEvent.setup({ delay: null });
    let balance = 2;
    let fail = false;
    const { bridge } = renderApp({
      loggedIn: true,
      path: "/transfer?senderWalletId=w-1",
      handlers: transferBackEnd({
        get_sol_balance_cmd: (a) => (a.pubkey === PAYER_KEY ? balance : 0.25),
        transfer_sol_to_sol: () => {
          if (fail) throw "send_and_confirm_transaction: RPC response error -32002: Transaction simulation failed";
          balance = 1.5;
          return { signature: "5igNaTuRe" };
        },
      }),
    });
    await waitFor(() => expect(section("Payer").getByText("Balance: 2.000000 SOL")).toBeVisible());
    await user.click(section("Receiver").getByRole("textbox", { name: "Receiver" }));
    await user.click(await screen.findByRole("option", { name: "Savings" }));
    expect(section("Receiver").getByLabelText("Public key")).toHaveValue(OTHER_KEY);
    type("Amount (SOL)", "0.5");
    await user.click(section("Amount").getByRole("button", { name: "Transfer" }));

    expect(await screen.findByText("Transaction submitted successfully. Signature: 5igNaTuRe")).toBeVisible();
    expect(bridge.callsOf("transfer_sol_to_sol")).toEqual([{ senderWalletId: "w-1", recipientPubkey: OTHER_KEY, amountSol: 0.5 }]);
    expect(await screen.findByText("SOL Wallets synchronized")).toBeVisible();
    expect(bridge.callsOf("sync_all_accounts")).toEqual([]);
    await waitFor(() => expect(section("Payer").getByText("Balance: 1.500000 SOL")).toBeVisible());
    expect(bridge.callsOf("get_sol_balance_cmd").filter((a) => a.pubkey === OTHER_KEY)).toHaveLength(2);
    expect(section("Amount").getByLabelText("Amount (SOL)")).toHaveValue("0.5");

    fail = true;
    fireEvent.change(section("Amount").getByLabelText("Note (optional)"), { target: { value: "rent" } });
    await user.click(section("Amount").getByRole("button", { name: "Transfer" }));
    expect(await screen.findByText("send_and_confirm_transaction: RPC response error -32002: Transaction simulation failed")).toBeVisible();
    expect(screen.getByText("Transfer failed")).toBeVisible();
    expect(bridge.callsOf("transfer_sol_to_sol").at(-1)).toEqual({ senderWalletId: "w-1", recipientPubkey: OTHER_KEY, amountSol: 0.5, note: "rent" });
    expect(section("Amount").getByRole("button", { name: "Transfer" })).toBeEnabled();
  });

  it("sends the amount typed below the arrows' minimum as typed, after the field lost the focus", async () => {
    const user = userEvent.setup({ delay: null });
    const { bridge } = renderApp({
      loggedIn: true,
      path: "/transfer?senderWalletId=w-1",
      handlers: transferBackEnd({ transfer_sol_to_sol: () => ({ signature: "sMaLl" }) }),
    });
    await waitFor(() => expect(section("Payer").getByText("Balance: 2.000000 SOL")).toBeVisible());
    type("Public key", OTHER_KEY, "Receiver");
    const field = section("Amount").getByLabelText("Amount (SOL)");
    for (const amount of ["0.0002", "0.0005", "0.05"]) {
      await user.clear(field);
      await user.type(field, amount);
      await user.tab();
      expect(field).toHaveValue(amount);
      await user.click(section("Amount").getByRole("button", { name: "Transfer" }));
      await waitFor(() => expect(bridge.callsOf("transfer_sol_to_sol").at(-1)).toEqual({ senderWalletId: "w-1", recipientPubkey: OTHER_KEY, amountSol: Number(amount) }));
      await waitFor(() => expect(section("Amount").getByRole("button", { name: "Transfer" })).toBeEnabled());
    }
    expect(bridge.callsOf("transfer_sol_to_sol")).toHaveLength(3);
  });

  it("reads the amount as the page writes numbers: with German, 0,5 is half a SOL and 0.5 no number", async () => {
    const user = userEvent.setup({ delay: null });
    await i18next.changeLanguage("de");
    try {
      const { bridge } = renderApp({
        loggedIn: true,
        path: "/transfer?senderWalletId=w-1",
        handlers: transferBackEnd({ transfer_sol_to_sol: () => ({ signature: "hAlb" }) }),
      });
      const field = await screen.findByRole("textbox", { name: "Betrag (SOL)" });
      expect(field).toHaveValue("0,1");
      type("Öffentlicher Schlüssel", OTHER_KEY, "Empfänger");
      await user.clear(field);
      await user.type(field, "0.5");
      expect(screen.getByText("Bitte eine einfache Zahl eingeben, z. B. 1000,5.")).toBeVisible();
      await user.clear(field);
      await user.type(field, "0,5");
      await user.click(screen.getByRole("button", { name: "Überweisen" }));
      await waitFor(() => expect(bridge.callsOf("transfer_sol_to_sol")).toEqual([{ senderWalletId: "w-1", recipientPubkey: OTHER_KEY, amountSol: 0.5 }]));
    } finally {
      await i18next.changeLanguage("en");
    }
  });

  it("after 30 s shows the still-processing notice and lifts the overlay, the inputs staying locked until the answer", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const user = userEvent.setup({ delay: null, advanceTimers: vi.advanceTimersByTime });
    const { sent } = await startAwaitedSolTransfer(user);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(29_000);
    });
    expect(screen.queryByText("Transfer still processing")).toBeNull();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1_000);
    });
    expect(screen.getByText("Transfer still processing")).toBeVisible();
    expect(screen.queryByRole("status", { name: "Transfer" })).toBeNull();
    expect(section("Amount").getByRole("button", { name: "Transfer" })).toBeDisabled();
    expect(section("Receiver").getByLabelText("Public key")).toBeDisabled();
    await act(async () => sent.resolve({ signature: "late" }));
    expect(await screen.findByText("Transaction submitted successfully. Signature: late")).toBeVisible();
    await waitFor(() => expect(section("Amount").getByRole("button", { name: "Transfer" })).toBeEnabled());
  });
});

describe("TransferPage, a transfer that may still land", () => {
  const SIGNATURE = "4vJ9JU1bJJE96FWSJKvHsmmFADCg4gpZQff4P3bkLKi2dQbE5ZqMF8pP7rXEhMW9yKQH6u3wX3pM7B1zK6Hq1Tq";

  it("shows an outcome the back end could not learn as unknown, then holds the payer's transfers until it is settled", async () => {
    const user = userEvent.setup({ delay: null });
    const unknown = `send_and_confirm_transaction: outcome unknown for signature ${SIGNATURE}: error sending request: Connection refused; look it up before sending again`;
    const kept = { signature: SIGNATURE, to: OTHER_KEY, mint: "SOL", symbol: "SOL", amount: 300_000_000, token_decimals: 9 };
    let pending: (typeof kept)[] = [];
    const settlements = ["pending", "dropped"];
    const { bridge } = renderApp({
      loggedIn: true,
      path: "/transfer?senderWalletId=w-1",
      handlers: transferBackEnd({
        transfer_sol_to_sol: () => {
          pending = [kept];
          throw unknown;
        },
        pending_transfers_from: (a) => (a.publicKey === PAYER_KEY ? pending : []),
        settle_pending_transfer: () => {
          const outcome = settlements.shift();
          if (outcome === "dropped") pending = [];
          return outcome;
        },
      }),
    });
    await waitFor(() => expect(section("Payer").getByText("Balance: 2.000000 SOL")).toBeVisible());
    type("Public key", OTHER_KEY, "Receiver");
    type("Amount (SOL)", "0.3");
    const transfer = () => section("Amount").getByRole("button", { name: "Transfer" });
    await user.click(transfer());
    expect(await screen.findByText("Outcome unknown")).toBeVisible();
    expect(screen.getByText(new RegExp(`^Transaction ${SIGNATURE} was sent, but it is not known whether it was executed`))).toBeVisible();
    expect(screen.getByText(unknown)).toBeVisible();
    expect(screen.queryByText("Transfer failed")).toBeNull();
    expect(bridge.callsOf("wallet_sync_all_sol_balances")).toEqual([]);

    // The form stays filled, but no second transfer leaves this payer while the first may land.
    const notice = within(await screen.findByTestId("pending-transfer"));
    expect(notice.getByText(new RegExp(`0\\.300000000 SOL.*${SIGNATURE}`))).toBeVisible();
    expect(transfer()).toBeDisabled();
    fireEvent.click(transfer());
    expect(bridge.callsOf("transfer_sol_to_sol")).toHaveLength(1);

    // Asked on demand: not settled yet, then expired without landing, after which it may be sent again.
    await user.click(notice.getByRole("button", { name: "Check its outcome" }));
    expect(await screen.findByText("Not settled yet")).toBeVisible();
    expect(transfer()).toBeDisabled();
    await user.click(notice.getByRole("button", { name: "Check its outcome" }));
    expect(await screen.findByText(/expired and was not executed: you may send it again/)).toBeVisible();
    await waitFor(() => expect(transfer()).toBeEnabled());
    expect(screen.queryByTestId("pending-transfer")).toBeNull();
    expect(bridge.callsOf("settle_pending_transfer")).toEqual([{ signature: SIGNATURE }, { signature: SIGNATURE }]);
  });

  it("sends once for a double click, even when the first answer comes before the second click", async () => {
    const { bridge } = renderApp({
      loggedIn: true,
      path: "/transfer?senderWalletId=w-1",
      handlers: transferBackEnd({ transfer_sol_to_sol: () => ({ signature: "once" }) }),
    });
    await waitFor(() => expect(section("Payer").getByText("Balance: 2.000000 SOL")).toBeVisible());
    type("Public key", OTHER_KEY, "Receiver");
    const transfer = section("Amount").getByRole("button", { name: "Transfer" });
    fireEvent.click(transfer, { detail: 1 });
    expect(await screen.findByText("Transaction submitted successfully. Signature: once")).toBeVisible();
    await waitFor(() => expect(transfer).toBeEnabled());
    fireEvent.click(transfer, { detail: 2 });
    expect(bridge.callsOf("transfer_sol_to_sol")).toHaveLength(1);
    // A later press of its own is a transfer of its own.
    fireEvent.click(transfer, { detail: 1 });
    await waitFor(() => expect(bridge.callsOf("transfer_sol_to_sol")).toHaveLength(2));
  });

  it("cuts the balance it shows, and keeps the last one marked as not current when a read fails", async () => {
    let fail = false;
    const { bridge } = renderApp({
      loggedIn: true,
      path: "/transfer?senderWalletId=w-1",
      handlers: transferBackEnd({
        get_sol_balance_cmd: (a) => {
          if (fail) throw "error sending request: Connection refused";
          return a.pubkey === PAYER_KEY ? 9.99092396 : 0.25;
        },
      }),
    });
    // 9.990924 would be more than the wallet holds.
    await waitFor(() => expect(section("Payer").getByText("Balance: 9.990923 SOL")).toBeVisible());
    expect(screen.getByTestId("payer-balance")).toHaveAttribute("data-current", "true");
    fail = true;
    act(() => {
      void bridge.emit("pelmor:refresh", { scope: "all" });
    });
    await waitFor(() => expect(screen.getByTestId("payer-balance")).toHaveAttribute("data-current", "false"));
    expect(section("Payer").getByText("Balance: 9.990923 SOL")).toBeInTheDocument();
    expect(section("Payer").getByRole("img", { name: "Not current" })).toBeInTheDocument();
  });

  it("keeps Logout and the window's buttons in reach while it waits; an answer after the logout syncs nothing", async () => {
    const user = userEvent.setup({ delay: null });
    const { bridge, sent } = await startAwaitedSolTransfer(user);
    // The header is above the overlay's veil; only what cannot leave the page is usable there.
    const logout = screen.getByRole("button", { name: "Logout" });
    expect(logout.closest("header")).toHaveStyle({ zIndex: "10000" });
    for (const reachable of [logout, screen.getByRole("button", { name: "Close window" }), screen.getByRole("button", { name: "Minimize window" })])
      expect(reachable.closest("[inert]")).toBeNull();
    for (const leaving of ["Open topology view", "Go back", "Open settings"])
      expect(screen.getByRole("button", { name: leaving }).closest("[inert]")).not.toBeNull();

    await user.click(logout);
    await waitFor(() => expect(bridge.callsOf("logout")).toHaveLength(1));
    await act(async () => sent.resolve({ signature: "late" }));
    expect(await screen.findByText("Transaction submitted successfully. Signature: late")).toBeVisible();
    expect(bridge.callsOf("wallet_sync_all_sol_balances")).toEqual([]);
    expect(screen.queryByText(/Sync failed/)).toBeNull();
  });
});

describe("TransferPage, refresh", () => {
  it("rereads the SOL balances of both panels, and the sender's token accounts after syncing them", async () => {
    let lamportsFactor = 1;
    let accountBalance = 5;
    const handlers = transferBackEnd({
      get_sol_balance_cmd: (a) => (a.pubkey === PAYER_KEY ? 2 : 0.25) * lamportsFactor,
      get_accounts: (a) =>
        a.walletId === "w-1" ? [{ ...ACCOUNT, balance: accountBalance, raw_balance: accountBalance * 1_000_000 }] : [],
      sync_all_accounts: () => {
        accountBalance += 4;
        return null;
      },
    });
    const { bridge, unmount } = renderApp({ loggedIn: true, path: "/transfer?mode=sol&senderWalletId=w-1", handlers });
    await waitFor(() => expect(section("Payer").getByText("Balance: 2.000000 SOL")).toBeVisible());
    lamportsFactor = 3;
    act(() => {
      void bridge.emit("pelmor:refresh", { scope: "all" });
    });
    await waitFor(() => expect(section("Payer").getByText("Balance: 6.000000 SOL")).toBeVisible());
    unmount();

    const token = renderApp({ loggedIn: true, path: `/transfer?mode=spl&senderWalletId=w-1&accountAddress=${ACCOUNT.address}`, handlers });
    expect(await screen.findByRole("tab", { name: "Token (SPL)", selected: true })).toBeVisible();
    await waitFor(() => expect(section("Sender").getByRole("textbox", { name: "Token account" })).toHaveValue("USDC"));
    // The token tab, mounted beside the SOL tab, synchronized on the first page's refresh too.
    expect(section("Sender").getByText("Balance: 9.000000")).toBeVisible();
    act(() => {
      void token.bridge.emit("pelmor:refresh", { scope: "all" });
    });
    await waitFor(() => expect(section("Sender").getByText("Balance: 13.000000")).toBeVisible());
    expect(token.bridge.callsOf("sync_all_accounts")).toHaveLength(1);
    expect(section("Sender").getByRole("textbox", { name: "Token account" })).toHaveValue("USDC");
    token.unmount();
  });
});

describe("TransferPage, token tab", () => {
  it("opens on a linked account with its balance, checks the amount against it while typing, sends the account's token and shows the balance read after it", async () => {
    const user = userEvent.setup({ delay: null });
    let held = NAMELESS.raw_balance;
    const { bridge } = renderApp({
      loggedIn: true,
      path: `/transfer?mode=spl&senderWalletId=w-1&accountAddress=${NAMELESS.address}`,
      handlers: transferBackEnd({
        get_accounts: (a) => (a.walletId === "w-1" ? listed([ACCOUNT, { ...NAMELESS, raw_balance: held }], a) : []),
        account_transfer_tokens: () => {
          held -= 1_250_000;
          return { signature: "t0kEn" };
        },
      }),
    });
    expect(await screen.findByRole("tab", { name: "Token (SPL)", selected: true })).toBeVisible();
    await waitFor(() => expect(section("Sender").getByRole("textbox", { name: "Token account" })).toHaveValue("QwErTy"));
    expect(section("Sender").getByText("Balance: 5.000000")).toBeVisible();
    await waitFor(() => expect(section("Sender").getByRole("textbox", { name: "Wallet" })).toHaveValue("Spending"));

    // The token tab lets a wallet send to itself, but not more than the account holds.
    type("Public key", PAYER_KEY, "Receiver");
    expect(section("Receiver").queryByText("Invalid Solana address.")).toBeNull();
    // Above the balance is said while typing, as in the SOL tab, and again on Transfer.
    type("Token amount", "5.5");
    expect(section("Amount").getByText("Amount exceeds token balance.")).toBeVisible();
    type("Token amount", "5");
    expect(section("Amount").queryByText("Amount exceeds token balance.")).toBeNull();
    type("Token amount", "5.000001");
    expect(section("Amount").getByText("Amount exceeds token balance.")).toBeVisible();
    await user.click(section("Amount").getByRole("button", { name: "Transfer" }));
    expect(section("Amount").getByText("Amount exceeds token balance.")).toBeVisible();
    // Digits below the token's smallest unit are refused in words while typing, and nothing is sent.
    type("Token amount", "1.0000005");
    expect(section("Amount").getByText("QwErTy has 6 decimals.")).toBeVisible();
    await user.click(section("Amount").getByRole("button", { name: "Transfer" }));
    expect(section("Amount").getByText("QwErTy has 6 decimals.")).toBeVisible();
    expect(bridge.callsOf("account_transfer_tokens")).toEqual([]);
    type("Token amount", "1.25");
    await user.click(section("Amount").getByRole("button", { name: "Transfer" }));
    expect(await screen.findByText("Signature: t0kEn")).toBeVisible();
    expect(screen.getByText("Token transfer completed")).toBeVisible();
    expect(bridge.callsOf("account_transfer_tokens")).toEqual([
      {
        input: {
          sender_wallet_id: "w-1",
          from_token_account: NAMELESS.address,
          mint: NAMELESS.mint,
          symbol: "",
          program: "2022",
          amount_ui: 1.25,
          decimals: 6,
          recipient_pubkey: PAYER_KEY,
        },
      },
    ]);
    // The balance shown is the one read after the transfer; the amount is checked against it.
    await waitFor(() => expect(section("Sender").getByText("Balance: 3.750000")).toBeVisible());
    expect(section("Sender").getByTestId("token-balance")).toHaveAttribute("data-current", "true");
    type("Token amount", "4");
    expect(section("Amount").getByText("Amount exceeds token balance.")).toBeVisible();
    // Only the chosen account and a window of the choice were read, never the whole list.
    expect(bridge.callsOf("get_accounts").every((a) => a.limit === ACCOUNT_CHOICES)).toBe(true);
    expect(bridge.callsOf("get_accounts").filter((a) => a.search === NAMELESS.address)).toHaveLength(2);
  });

  // The back end keeps the stored row when its reading of the account after the transfer fails:
  // a read that answers the balance from before the transfer is no current one either.
  it.each([
    ["that read fails", (read: ReturnType<typeof deferred<unknown>>) => read.reject("database is locked")],
    ["that read answers the balance from before", (read: ReturnType<typeof deferred<unknown>>) => read.resolve([ACCOUNT])],
  ])("shows no balance from before a transfer: none while it is read again, and a marked dash when %s", async (_, end) => {
    const user = userEvent.setup({ delay: null });
    const reread = deferred<unknown>();
    let transferred = false;
    renderApp({
      loggedIn: true,
      path: `/transfer?mode=spl&senderWalletId=w-1&accountAddress=${ACCOUNT.address}`,
      handlers: transferBackEnd({
        get_accounts: (a) => (transferred && a.search === ACCOUNT.address ? reread.promise : listed([ACCOUNT], a)),
        account_transfer_tokens: () => {
          transferred = true;
          return { signature: "t0kEn" };
        },
      }),
    });
    await waitFor(() => expect(section("Sender").getByText("Balance: 5.000000")).toBeVisible());
    await waitFor(() => expect(section("Sender").getByRole("textbox", { name: "Wallet" })).toHaveValue("Spending"));
    type("Public key", OTHER_KEY, "Receiver");
    type("Token amount", "1");
    await user.click(section("Amount").getByRole("button", { name: "Transfer" }));
    expect(await screen.findByText("Signature: t0kEn")).toBeVisible();
    expect(section("Sender").getByTestId("token-balance")).toHaveTextContent("Balance: –");
    // Above the old balance is no longer said while it is not known.
    type("Token amount", "6");
    expect(section("Amount").queryByText("Amount exceeds token balance.")).toBeNull();
    await act(async () => end(reread));
    expect(section("Sender").getByTestId("token-balance")).toHaveTextContent("Balance: –");
    expect(section("Sender").getByTestId("token-balance")).toHaveAttribute("data-current", "false");
    expect(section("Sender").getByRole("img", { name: "Not current" })).toBeVisible();
  });

  it("offers a window of a long list of accounts and finds the others by a search the back end makes", async () => {
    const user = userEvent.setup({ delay: null });
    const many = Array.from({ length: 3 * ACCOUNT_CHOICES }, (_, i) => ({
      ...ACCOUNT,
      address: `Ata${String(i).padStart(4, "0")}`,
      token_symbol: `TK${String(i).padStart(4, "0")}`,
      raw_balance: (i + 1) * 1_000_000,
    }));
    const { bridge } = renderApp({
      loggedIn: true,
      path: "/transfer?mode=spl&senderWalletId=w-1&accountAddress=none",
      handlers: transferBackEnd({ get_accounts: (a) => (a.walletId === "w-1" ? listed(many, a) : []) }),
    });
    const choice = await screen.findByRole("textbox", { name: "Token account" });
    await waitFor(() => expect(choice).toBeEnabled());
    await user.click(choice);
    await waitFor(() => expect(screen.getAllByRole("option")).toHaveLength(ACCOUNT_CHOICES));
    expect(screen.queryByRole("option", { name: "TK0250" })).toBeNull();
    await user.type(choice, "tk025");
    await waitFor(() => expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual(Array.from({ length: 10 }, (_, i) => `TK025${i}`)));
    expect(bridge.callsOf("get_accounts").at(-1)).toEqual({ walletId: "w-1", filter: "all", offset: 0, limit: ACCOUNT_CHOICES, search: "tk025" });
    await user.click(screen.getByRole("option", { name: "TK0250" }));
    expect(choice).toHaveValue("TK0250");
    expect(section("Sender").getByText("Balance: 251.000000")).toBeVisible();
    // No read ever asked for the whole list.
    expect(bridge.callsOf("get_accounts").every((a) => a.limit === ACCOUNT_CHOICES)).toBe(true);
  });

  it("shows a keyless wallet's accounts but will not send from them", async () => {
    const user = userEvent.setup({ delay: null });
    const { bridge } = renderApp({
      loggedIn: true,
      path: `/transfer?senderWalletId=w-4&accountAddress=${ACCOUNT.address}`,
      handlers: transferBackEnd(),
    });
    await waitFor(() => expect(section("Sender").getByRole("textbox", { name: "Token account" })).toHaveValue("USDC"));
    expect(section("Sender").getByRole("textbox", { name: "Wallet" })).toHaveValue("");
    type("Public key", OTHER_KEY, "Receiver");
    await user.click(section("Amount").getByRole("button", { name: "Transfer" }));
    expect(await screen.findByText("Sender wallet and token account must be selected.")).toBeVisible();
    expect(bridge.callsOf("account_transfer_tokens")).toEqual([]);
  });

  it("drops the accounts of an earlier sender, answered late", async () => {
    const user = userEvent.setup({ delay: null });
    const first = deferred<unknown>();
    let calls = 0;
    renderApp({
      loggedIn: true,
      path: "/transfer?accountAddress=none",
      handlers: transferBackEnd({
        get_accounts: (a) => {
          calls += 1;
          return calls === 1 ? first.promise : a.walletId === "w-2" ? [{ ...ACCOUNT, address: "AtaSavings", token_symbol: "SAV" }] : [];
        },
      }),
    });
    const wallet = await screen.findByRole("textbox", { name: "Wallet" });
    await user.click(wallet);
    await user.click(await screen.findByRole("option", { name: "Spending" }));
    await user.click(wallet);
    await user.click(await screen.findByRole("option", { name: "Savings" }));
    await user.click(section("Sender").getByRole("textbox", { name: "Token account" }));
    expect((await screen.findAllByRole("option")).map((o) => o.textContent)).toEqual(["SAV"]);
    await act(async () => first.resolve([ACCOUNT]));
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual(["SAV"]);
  });
});
