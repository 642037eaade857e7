import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeAll, describe, expect, it, vi, type Mock } from "vitest";
import type { Handler } from "../../test/fakeBridge";
import { renderApp } from "../../test/app";
import { deferred } from "../../test/deferred";
import { testI18n } from "../../test/i18n";
import { findNotice } from "../../test/render";
import { pressDeleteWhileAnswerIsAwaited } from "../../test/repeatedDelete";

beforeAll(async () => {
  await testI18n();
});

const SOL_KEY = "So11111111111111111111111111111111111111112";
const WATCH_KEY = "Vote111111111111111111111111111111111111111";
const EVM_ADDRESS = "0x" + "ab".repeat(20);
const SECRET = "4".repeat(87);

const SOLANA = { id: "w-1", box_id: "b-1", public_key: SOL_KEY, key_scheme: "solana_ed25519", title: "Spending & #1+", description: "daily" };
const EVM = { id: "w-2", box_id: "b-1", public_key: EVM_ADDRESS, key_scheme: "evm_secp256k1", title: "Bridge", description: "" };
const WATCH = { id: "w-3", box_id: "b-1", public_key: WATCH_KEY, key_scheme: "solana_ed25519", title: "Cold", description: "" };

const PATH = "/boxes/b-1/wallets?title=Main%20%26%20more";
const path = () => screen.getByTestId("path").textContent;
const search = () => screen.getByTestId("search").textContent;
const card = (title: string) => screen.getByRole("article", { name: title });
const drawer = () => screen.getByRole("dialog");
const inCard = async (title: string, button: string) =>
  within(await screen.findByRole("article", { name: title })).getByRole("button", { name: button });

function walletsBackEnd(initial = [SOLANA, EVM, WATCH]) {
  let wallets = [...initial];
  const add = (a: Record<string, unknown>, publicKey: string, scheme = "solana_ed25519") => {
    const wallet = { id: `w-${wallets.length + 1}`, box_id: String(a.boxId), public_key: publicKey, key_scheme: scheme, title: String(a.title), description: String(a.description) };
    wallets.push(wallet);
    return wallet;
  };
  const listed = vi.fn<Handler>(() => wallets.map((w) => ({ ...w })));
  const handlers: Record<string, Handler> = {
    get_sol_balance_cmd: (a) => {
      if (a.pubkey === SOL_KEY) return 1.5;
      throw "connection refused";
    },
    wallet_create: (a) => add(a, a.keyScheme === "evm_secp256k1" ? "0x" + "cd".repeat(20) : "Derived1111111111111111111111111111111111", String(a.keyScheme)),
    wallet_import_with_secret: (a) => {
      if (String(a.base58Secret).length !== 87) throw "Internal error: invalid secret length: expected 32 or 64 bytes after base58, got 30";
      return add(a, "Imported111111111111111111111111111111111");
    },
    wallet_create_watch_only: (a) => {
      if (String(a.publicKey).startsWith("0x")) throw "Internal error: invalid public key: String is the wrong size";
      return add(a, String(a.publicKey));
    },
    wallet_save: (a) => {
      wallets = wallets.map((w) => (w.id === a.id ? { ...w, title: String(a.title), description: String(a.description) } : w));
      return null;
    },
    wallet_delete: (a) => {
      wallets = wallets.filter((w) => w.id !== a.id);
      return null;
    },
    wallet_get_vault: (a) => {
      if (a.id === WATCH.id) throw `Wallet not found: ${WATCH.id}`;
      return { wallet_id: a.id, derivation_path: "m/44'/501'/0'/0'", public_key: SOL_KEY, secret_key: SECRET };
    },
  };
  const backEnd: Record<string, Handler> & { wallet_list_for_box: Mock<Handler> } = { ...handlers, wallet_list_for_box: listed };
  return backEnd;
}

async function openCreate(user: ReturnType<typeof userEvent.setup>, title: string) {
  await user.click(await screen.findByRole("button", { name: "Create wallet" }));
  fireEvent.change(await within(drawer()).findByLabelText("Title"), { target: { value: title } });
}

describe("WalletsPage", () => {
  it("shows the box's wallets with their balances and the tiles their scheme allows", async () => {
    renderApp({ loggedIn: true, path: PATH, handlers: walletsBackEnd() });
    expect(await screen.findByRole("heading", { name: "Wallets for box (Main & more)" })).toBeVisible();
    // The cards come a row a frame.
    await waitFor(() => expect(screen.getAllByRole("article").map((a) => a.getAttribute("aria-label"))).toEqual(["Spending & #1+", "Bridge", "Cold"]));

    const solana = card("Spending & #1+");
    expect(within(solana).getByText("Solana")).toBeVisible();
    await waitFor(() => expect(within(solana).getByTestId("balance")).toHaveTextContent("1.500000000SOL"));
    expect(within(solana).getAllByRole("button").map((b) => b.textContent)).toEqual(["", "Edit", "Secret key", "Accounts", "Send SOL", "Swap"]);

    const evm = card("Bridge");
    expect(within(evm).getByText("Ethereum / Arbitrum")).toBeVisible();
    expect(within(evm).getByTestId("balance")).toHaveTextContent("–");
    expect(within(evm).getAllByRole("button").map((b) => b.textContent)).toEqual(["", "Edit", "Secret key"]);
    // A failed balance request shows the dash marked as not current, and the page says why. Its
    // answer is its own: the other card's balance can come before it.
    await waitFor(() => expect(within(card("Cold")).getByRole("img", { name: "Not current" })).toBeVisible());
    expect(within(card("Cold")).getByTestId("balance")).toHaveTextContent("–");
    expect(within(solana).queryByRole("img", { name: "Not current" })).toBeNull();
    expect(await findNotice("Balances not current")).toHaveTextContent("connection refused");
  });

  it("keeps a balance it cannot read again marked as not current, says once that the node could not be reached, and unmarks it when read", async () => {
    const backEnd = walletsBackEnd([SOLANA, { ...WATCH, public_key: SOL_KEY.replace("So", "Sp") }]);
    let reachable = true;
    backEnd.get_sol_balance_cmd = () => {
      if (!reachable) throw "error sending request: Couldn't connect to server";
      return 1.5;
    };
    const { bridge } = renderApp({ loggedIn: true, path: PATH, handlers: backEnd });
    const balanceOf = async (title: string) => within(await screen.findByRole("article", { name: title })).getByTestId("balance");
    for (const title of ["Spending & #1+", "Cold"]) await waitFor(async () => expect(await balanceOf(title)).toHaveTextContent("1.500000000SOL"));

    reachable = false;
    act(() => void bridge.emit("pelmor:refresh", { scope: "wallets" }));
    await waitFor(async () => expect(within(await balanceOf("Cold")).getByRole("img", { name: "Not current" })).toBeVisible());
    for (const title of ["Spending & #1+", "Cold"]) {
      expect(await balanceOf(title)).toHaveTextContent("1.500000000SOL");
      expect(await balanceOf(title)).toHaveAttribute("data-current", "false");
    }
    const notice = await findNotice("Balances not current");
    expect(notice).toHaveTextContent("The RPC node could not be reached. error sending request: Couldn't connect to server");
    expect(screen.getAllByText("Balances not current")).toHaveLength(1);

    reachable = true;
    act(() => void bridge.emit("pelmor:refresh", { scope: "wallets" }));
    await waitFor(async () => expect(await balanceOf("Cold")).toHaveAttribute("data-current", "true"));
    expect(within(await balanceOf("Spending & #1+")).queryByRole("img", { name: "Not current" })).toBeNull();
  });

  it("shows the last balance read on a fresh visit, marked, when the node cannot be reached", async () => {
    const backEnd = walletsBackEnd([{ ...SOLANA, public_key: SOL_KEY.replace("So", "Sq") }]);
    let reachable = true;
    backEnd.get_sol_balance_cmd = () => {
      if (!reachable) throw "error sending request: Couldn't connect to server";
      return 2.25;
    };
    const balance = async () => within(await screen.findByRole("article", { name: "Spending & #1+" })).getByTestId("balance");
    const { unmount } = renderApp({ loggedIn: true, path: PATH, handlers: backEnd });
    await waitFor(async () => expect(await balance()).toHaveTextContent("2.250000000SOL"));
    unmount();

    reachable = false;
    renderApp({ loggedIn: true, path: PATH, handlers: backEnd });
    await waitFor(async () => expect(await balance()).toHaveAttribute("data-current", "false"));
    expect(await balance()).toHaveTextContent("2.250000000SOL");
    expect(within(await balance()).getByRole("img", { name: "Not current" })).toBeVisible();
  });

  it("rereads each Solana key's balance on a refresh, keeping the shown one until a current answer", async () => {
    const backEnd = walletsBackEnd();
    const answers: (number | Promise<number>)[] = [1.5];
    backEnd.get_sol_balance_cmd = (a) => {
      if (a.pubkey !== SOL_KEY) throw "connection refused";
      return answers.shift() ?? 0;
    };
    const { bridge } = renderApp({ loggedIn: true, path: PATH, handlers: backEnd });
    const balance = async () => within(await screen.findByRole("article", { name: "Spending & #1+" })).getByTestId("balance");
    await waitFor(async () => expect(await balance()).toHaveTextContent("1.500000000SOL"));
    await waitFor(() => expect(bridge.callsOf("get_sol_balance_cmd").map((a) => a.pubkey).sort()).toEqual([SOL_KEY, WATCH_KEY].sort()));

    // Another page's scope reads nothing; the wallets' own scope and "all" read every key again. The
    // answer of the earlier refresh comes last and is not shown.
    const late = deferred<number>();
    answers.push(late.promise, 6.5);
    act(() => {
      void bridge.emit("pelmor:refresh", { scope: "boxes" });
      void bridge.emit("pelmor:refresh", { scope: "wallets" });
    });
    await waitFor(() => expect(bridge.callsOf("get_sol_balance_cmd")).toHaveLength(4));
    expect(await balance()).toHaveTextContent("1.500000000SOL");
    act(() => {
      void bridge.emit("pelmor:refresh", { scope: "all" });
    });
    await waitFor(async () => expect(await balance()).toHaveTextContent("6.500000000SOL"));
    late.resolve(3);
    await act(async () => {
      await late.promise;
    });
    expect(await balance()).toHaveTextContent("6.500000000SOL");
    expect(bridge.callsOf("get_sol_balance_cmd")).toHaveLength(6);
    await waitFor(() => expect(backEnd.wallet_list_for_box).toHaveBeenCalledTimes(3));
  });

  it("derives a wallet of the chosen scheme", async () => {
    const user = userEvent.setup({ delay: null });
    const { bridge } = renderApp({ loggedIn: true, path: PATH, handlers: walletsBackEnd() });
    await openCreate(user, "Arb");
    expect(within(drawer()).getByRole("radio", { name: "Derived from box seed" })).toBeChecked();
    await user.click(within(drawer()).getByRole("textbox", { name: "Key scheme" }));
    await user.click(await screen.findByRole("option", { name: "Ethereum / Arbitrum (secp256k1, Hyperliquid)" }));
    await user.click(within(drawer()).getByRole("button", { name: "Create" }));
    expect(await screen.findByText("New wallet has been created")).toBeVisible();
    expect(bridge.callsOf("wallet_create")).toEqual([{ boxId: "b-1", title: "Arb", description: "", keyScheme: "evm_secp256k1" }]);
    expect(await screen.findByRole("article", { name: "Arb" })).toBeVisible();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(bridge.callsOf("wallet_sync_all_sol_balances")).toEqual([]);
  });

  it("imports a secret key trimmed, shows its scheme, and runs the full sync whatever the outcome", async () => {
    const user = userEvent.setup({ delay: null });
    const { bridge } = renderApp({ loggedIn: true, path: PATH, handlers: walletsBackEnd() });
    await openCreate(user, "Imported");
    await user.click(within(drawer()).getByRole("radio", { name: "Import with secret key" }));
    const secret = within(drawer()).getByLabelText("Secret key (base58)");
    fireEvent.change(secret, { target: { value: "4".repeat(39) } });
    expect(within(drawer()).queryByText(/\(solana_ed25519\)/)).toBeNull();
    // 39 characters are not recognised: nothing is sent and nothing is said.
    await user.click(within(drawer()).getByRole("button", { name: "Create" }));
    expect(bridge.callsOf("wallet_import_with_secret")).toEqual([]);

    fireEvent.change(secret, { target: { value: "4".repeat(40) } });
    expect(within(drawer()).getByText("Paste a base58-encoded secret key to import an existing wallet. (solana_ed25519)")).toBeVisible();
    await user.click(within(drawer()).getByRole("button", { name: "Create" }));
    expect(await screen.findByText("Error creating wallet")).toBeVisible();
    expect(screen.getByText("Internal error: invalid secret length: expected 32 or 64 bytes after base58, got 30")).toBeVisible();
    expect(await screen.findByText("Sync completed")).toBeVisible();
    expect(bridge.callsOf("sync_all_accounts")).toHaveLength(1);
    expect(within(drawer()).getByLabelText("Secret key (base58)")).toHaveValue("4".repeat(40));

    fireEvent.change(secret, { target: { value: `  ${SECRET}\n` } });
    await user.click(within(drawer()).getByRole("button", { name: "Create" }));
    expect(await screen.findByText("New wallet has been created")).toBeVisible();
    expect(bridge.callsOf("wallet_import_with_secret").at(-1)).toEqual({ boxId: "b-1", title: "Imported", description: "", base58Secret: SECRET });
    await waitFor(() => expect(bridge.callsOf("wallet_sync_all_sol_balances")).toHaveLength(2));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("adds a watch-only key, refusing unrecognised keys silently and showing an EVM address as such", async () => {
    const user = userEvent.setup({ delay: null });
    const { bridge } = renderApp({ loggedIn: true, path: PATH, handlers: walletsBackEnd() });
    await openCreate(user, "Watched");
    await user.click(within(drawer()).getByRole("radio", { name: "Watch-only (public key)" }));
    const key = within(drawer()).getByLabelText("Public key");
    for (const bad of ["A".repeat(31), "A".repeat(45), "0".repeat(40), "O".repeat(40)]) {
      fireEvent.change(key, { target: { value: bad } });
      await user.click(within(drawer()).getByRole("button", { name: "Create" }));
    }
    expect(bridge.callsOf("wallet_create_watch_only")).toEqual([]);

    fireEvent.change(key, { target: { value: EVM_ADDRESS } });
    expect(within(drawer()).getByText(/track balances without storing a secret key\. \(evm_secp256k1\)$/)).toBeVisible();
    await user.click(within(drawer()).getByRole("button", { name: "Create" }));
    expect(await screen.findByText("Internal error: invalid public key: String is the wrong size")).toBeVisible();

    // The detected scheme is also the chosen one for a derived wallet afterwards.
    await user.click(within(drawer()).getByRole("radio", { name: "Derived from box seed" }));
    expect(within(drawer()).getByRole("textbox", { name: "Key scheme" })).toHaveValue("Ethereum / Arbitrum (secp256k1, Hyperliquid)");
    await user.click(within(drawer()).getByRole("radio", { name: "Watch-only (public key)" }));
    fireEvent.change(within(drawer()).getByLabelText("Public key"), { target: { value: ` ${WATCH_KEY}1 ` } });
    await user.click(within(drawer()).getByRole("button", { name: "Create" }));
    expect(await screen.findByText("New wallet has been created")).toBeVisible();
    expect(bridge.callsOf("wallet_create_watch_only")).toEqual([
      { boxId: "b-1", title: "Watched", description: "", publicKey: EVM_ADDRESS },
      { boxId: "b-1", title: "Watched", description: "", publicKey: `${WATCH_KEY}1` },
    ]);
    expect(bridge.callsOf("sync_all_accounts")).toEqual([]);
  });

  it("says which wallets of other boxes hold an added key already", async () => {
    const user = userEvent.setup({ delay: null });
    const backEnd = walletsBackEnd();
    const elsewhere = { id: "w-9", box_id: "b-2", box_title: "Savings", title: "Cold copy", public_key: WATCH_KEY, key_scheme: "solana_ed25519" };
    backEnd.wallet_create_watch_only = () => ({ ...WATCH, id: "w-4", title: "Watched", in_other_boxes: [elsewhere] });
    renderApp({ loggedIn: true, path: PATH, handlers: backEnd });
    await openCreate(user, "Watched");
    await user.click(within(drawer()).getByRole("radio", { name: "Watch-only (public key)" }));
    fireEvent.change(within(drawer()).getByLabelText("Public key"), { target: { value: WATCH_KEY } });
    await user.click(within(drawer()).getByRole("button", { name: "Create" }));
    expect(await screen.findByText("New wallet has been created")).toBeVisible();
    expect(await findNotice("Key already in another box")).toHaveTextContent("The same key is also held by: Savings: Cold copy");
  });

  it("renames and deletes a wallet", async () => {
    const user = userEvent.setup({ delay: null });
    const { bridge } = renderApp({ loggedIn: true, path: PATH, handlers: walletsBackEnd() });
    await user.click(await inCard("Bridge", "Edit"));
    expect(await screen.findByRole("heading", { name: "Edit wallet" })).toBeVisible();
    expect(within(drawer()).queryByRole("radio")).toBeNull();
    await user.type(within(drawer()).getByLabelText("Description"), "L2");
    await user.click(within(drawer()).getByRole("button", { name: "Save" }));
    expect(await screen.findByText("Wallet has been saved")).toBeVisible();
    expect(bridge.callsOf("wallet_save")).toEqual([{ id: "w-2", title: "Bridge", description: "L2" }]);

    // Pressed again while the answer is awaited: one call.
    await user.click(await inCard("Bridge", "Edit"));
    await pressDeleteWhileAnswerIsAwaited(user, bridge, "wallet_delete");
    expect(await screen.findByText("Wallet was deleted")).toBeVisible();
    await waitFor(() => expect(screen.queryByRole("article", { name: "Bridge" })).toBeNull());
    expect(bridge.callsOf("wallet_delete")).toEqual([{ id: "w-2" }]);
    expect(screen.queryByText("Error deleting wallet")).toBeNull();
  });

  it("keeps the dialog open with its input when saving or deleting fails", async () => {
    const user = userEvent.setup({ delay: null });
    renderApp({
      loggedIn: true,
      path: PATH,
      handlers: {
        ...walletsBackEnd(),
        wallet_save: () => {
          throw "Wallet not found: w-1";
        },
        wallet_delete: () => {
          throw "Wallet not found: w-1";
        },
      },
    });
    await user.click(await inCard("Spending & #1+", "Edit"));
    await user.type(await within(drawer()).findByLabelText("Description"), "!");
    await user.click(within(drawer()).getByRole("button", { name: "Save" }));
    expect(await screen.findByText("Error saving wallet")).toBeVisible();
    await user.click(within(drawer()).getByRole("button", { name: "Delete" }));
    expect(await screen.findByText("Error deleting wallet")).toBeVisible();
    expect(within(drawer()).getByLabelText("Description")).toHaveValue("daily!");
  });

  it("shows a wallet's secret data and, for a watch-only wallet, the back end's text", async () => {
    const user = userEvent.setup({ delay: null });
    renderApp({ loggedIn: true, path: PATH, handlers: walletsBackEnd() });
    await user.click(await inCard("Spending & #1+", "Secret key"));
    expect(await screen.findByRole("heading", { name: "Show secret data" })).toBeVisible();
    expect(await within(drawer()).findByLabelText("Secret key")).toHaveValue(SECRET);
    expect(within(drawer()).getByLabelText("Public key")).toHaveValue(SOL_KEY);
    expect(within(drawer()).getByLabelText("Derivation path")).toHaveValue("m/44'/501'/0'/0'");
    await user.click(within(drawer()).getByRole("button", { name: "Close" }));
    expect(screen.queryByDisplayValue(SECRET)).toBeNull();

    await user.click(await inCard("Cold", "Secret key"));
    expect(await within(drawer()).findByRole("alert")).toHaveTextContent("Wallet not found: w-3");
    expect(screen.queryByDisplayValue(SECRET)).toBeNull();
  });

  it("never shows another wallet's secret key", async () => {
    const user = userEvent.setup({ delay: null });
    const slow = deferred<unknown>();
    const backEnd = walletsBackEnd();
    renderApp({
      loggedIn: true,
      path: PATH,
      handlers: { ...backEnd, wallet_get_vault: (a) => (a.id === SOLANA.id ? slow.promise : backEnd.wallet_get_vault!(a)) },
    });
    await user.click(await inCard("Spending & #1+", "Secret key"));
    await user.click(await within(drawer()).findByRole("button", { name: "Close" }));
    await user.click(await inCard("Cold", "Secret key"));
    await within(drawer()).findByRole("alert");
    await act(async () => slow.resolve({ wallet_id: SOLANA.id, derivation_path: "imported", public_key: SOL_KEY, secret_key: SECRET }));
    expect(screen.queryByDisplayValue(SECRET)).toBeNull();
    expect(within(drawer()).getByRole("alert")).toHaveTextContent("Wallet not found: w-3");
  });

  it("shows only the wallet of the query, in the singular heading", async () => {
    renderApp({ loggedIn: true, path: "/boxes/b-1/wallets?title=Main&walletId=w-2", handlers: walletsBackEnd() });
    expect(await screen.findByRole("heading", { name: "Wallet for box (Main)" })).toBeVisible();
    expect(screen.getAllByRole("article").map((a) => a.getAttribute("aria-label"))).toEqual(["Bridge"]);
  });

  it("leads to the accounts, the SOL transfer and the swap of a wallet", async () => {
    const user = userEvent.setup({ delay: null });
    renderApp({ loggedIn: true, path: PATH, handlers: walletsBackEnd() });
    await user.click(await inCard("Spending & #1+", "Accounts"));
    await waitFor(() => expect(path()).toBe("/boxes/b-1/wallets/w-1/accounts"));
    expect(new URLSearchParams(search() ?? "").get("title")).toBe("Spending & #1+");
    // Ctrl+[ steps back in the memory router (the header's button reads the window's history).
    fireEvent.keyDown(window, { key: "[", ctrlKey: true });
    await user.click(await inCard("Spending & #1+", "Send SOL"));
    await waitFor(() => expect(path()).toBe("/transfer"));
    expect(search()).toBe("?mode=sol&senderWalletId=w-1");
    fireEvent.keyDown(window, { key: "[", ctrlKey: true });
    await user.click(await inCard("Spending & #1+", "Swap"));
    await waitFor(() => expect(path()).toBe("/swap/w-1"));
  });

  it("shows an empty list and a notice when the wallets cannot be read, and opens the dialog with Ctrl+N", async () => {
    const user = userEvent.setup({ delay: null });
    renderApp({
      loggedIn: true,
      path: PATH,
      handlers: {
        wallet_list_for_box: () => {
          throw "This App hasn't been unsealed yet. ??????";
        },
      },
    });
    expect(await screen.findByText("Failed to load wallets")).toBeVisible();
    expect(screen.getByText("This App hasn't been unsealed yet. ??????")).toBeVisible();
    expect(screen.queryByRole("article")).toBeNull();
    fireEvent.keyDown(window, { key: "n", ctrlKey: true });
    const title = await screen.findByLabelText("Title");
    await user.type(title, "x");
    fireEvent.keyDown(title, { key: "n", ctrlKey: true });
    expect(screen.getByLabelText("Title")).toHaveValue("x");
  });
});
