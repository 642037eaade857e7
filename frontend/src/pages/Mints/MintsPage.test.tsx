import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import i18next from "i18next";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { FIRST_MINTS, SUPPLY_WINDOW } from "../../api/mints";
import { errorLogStore } from "../../lib/errorLog";
import { renderApp } from "../../test/app";
import { deferred } from "../../test/deferred";
import type { FakeBridge, Handler } from "../../test/fakeBridge";
import { testI18n } from "../../test/i18n";
import { findNotice, inlineStyledInCell } from "../../test/render";
import { pressDeleteWhileAnswerIsAwaited } from "../../test/repeatedDelete";

beforeAll(async () => {
  await testI18n();
});
beforeEach(() => errorLogStore.getState().clearError());

const SECRET = "5".repeat(88);
const NEW_MINT = "NewMint111111111111111111111111111111111111";
const PEL = { id: "0f6c1a2b-0000-4000-8000-00000000abcd", symbol: "PEL", address: "PeLMint1111111111111111111111111111111111111", decimals: 6, supply: 1_500_000_000 };
const GONE = { id: "11112222-0000-4000-8000-000000000000", symbol: "GONE", address: "GoneMint111111111111111111111111111111111111", decimals: 9, supply: null };
const WALLETS = [
  { id: "w-1", box_id: "b-1", box_title: "Main", title: "Payer", public_key: "PayerKey11111111111111111111111111111111111", key_scheme: "solana_ed25519" },
  { id: "w-2", box_id: "b-2", box_title: "Cold", title: "Holder", public_key: "HolderKey1111111111111111111111111111111111", key_scheme: "solana_ed25519" },
];

// The mints of the window a call names, as the back end answers them.
function windowOf<T>(rows: T[], args: Record<string, unknown>): T[] {
  const offset = (args.offset as number | undefined) ?? 0;
  const limit = args.limit as number | undefined;
  return rows.slice(offset, limit === undefined ? undefined : offset + limit);
}

// A load reads the stored list once, then the supplies a window at a time.
const loadsOf = (bridge: FakeBridge) => bridge.callsOf("mints_load");

function mintsBackEnd() {
  let mints: Record<string, unknown>[] = [PEL, GONE];
  const handlers: Record<string, Handler> = {
    mints_load_with_supply: (a) => windowOf(mints, a).map((m) => ({ ...m })),
    // The list as stored: the mints the supplies' command lists (as a test sets it), without supplies.
    mints_load: async (a) =>
      ((await handlers.mints_load_with_supply!(a)) as Record<string, unknown>[]).map((m) => ({ ...m, supply: null, supply_error: null, chain_decimals: null })),
    mint_create: (a) => {
      if (mints.some((m) => m.address === a.address)) throw "UNIQUE constraint failed: mints.address";
      mints.push({ id: `id-${mints.length}`, symbol: a.symbol, address: a.address, decimals: a.decimals, supply: null });
      return `id-${mints.length}`;
    },
    mint_update: (a) => {
      mints = mints.map((m) => (m.id === a.id ? { ...m, symbol: a.symbol } : m));
      return null;
    },
    mint_delete: (a) => {
      if (!mints.some((m) => m.id === a.id)) throw "Wallet not found: mint not found";
      mints = mints.filter((m) => m.id !== a.id);
      return null;
    },
    wallet_list_with_box: () => WALLETS,
    wallet_get_vault: (a) => ({ wallet_id: a.id, derivation_path: "imported", public_key: "PayerKey11111111111111111111111111111111111", secret_key: SECRET }),
  };
  return handlers;
}

const drawer = () => screen.getByRole("dialog");
const card = (symbol: string) => screen.findByRole("article", { name: symbol });

// Plain events rather than a simulated pointer: the choices are many and jsdom is slow.
async function choose(label: string | RegExp, option: string | RegExp) {
  fireEvent.click(within(drawer()).getByRole("textbox", { name: label }));
  fireEvent.click(await screen.findByRole("option", { name: option }));
}

// The symbol takes the focus shortly after opening: a choice opened before that would close.
async function openCreate(user: ReturnType<typeof userEvent.setup>) {
  await user.click(await screen.findByRole("button", { name: "Create mint" }));
  await waitFor(() => expect(within(drawer()).getByRole("textbox", { name: "Token symbol" })).toHaveFocus());
}

/** No notice, no field, no error record holds the signer's secret. */
function expectSecretNowhere() {
  expect(document.body.innerHTML).not.toContain(SECRET);
  expect(JSON.stringify(errorLogStore.getState().current)).not.toContain(SECRET);
}

describe("MintsPage", () => {
  it("counts a mint in the decimals the chain reports, says where the list differs, and mints more in them", async () => {
    const user = userEvent.setup({ delay: null });
    const handlers = mintsBackEnd();
    // Listed by hand with 12 decimals, a mint of 9 on chain holding 1,500 tokens.
    const typed = { ...PEL, decimals: 12, supply: 1_500_000_000_000, chain_decimals: 9 };
    handlers.mints_load_with_supply = (a) => windowOf([typed, GONE], a);
    handlers.mint_mint_to_existing = () => ({ sig_mint_to: "SigMore", recipient_ata: "AtaMore" });
    const { bridge } = renderApp({ loggedIn: true, path: "/mints", handlers });
    const pel = await card("PEL");
    expect(within(pel).getByTestId("supply")).toHaveTextContent("Total supply:1k500");
    expect(within(pel).getByTestId("decimals")).toHaveTextContent("Decimals: 9");
    expect(within(pel).getByTestId("decimals-mismatch")).toHaveTextContent("The list says 12; the chain's are used");
    expect(within(await card("GONE")).queryByTestId("decimals-mismatch")).toBeNull();

    await user.click(within(pel).getByRole("button", { name: "Mint more" }));
    await choose("Wallet (fee payer & mint authority)", /^Payer/);
    fireEvent.change(within(drawer()).getByRole("textbox", { name: "Amount" }), { target: { value: "1" } });
    expect(within(drawer()).getByTestId("amount-preview")).toHaveTextContent("Resulting amount: 1.000000000");
    await user.click(within(drawer()).getByRole("button", { name: "Mint tokens" }));
    await waitFor(() => expect(bridge.callsOf("mint_mint_to_existing")).toHaveLength(1));
    // One token, 10^9 raw units, and the decimals the chain checks them against.
    expect(bridge.callsOf("mint_mint_to_existing")[0]).toMatchObject({ input: { amount: 1_000_000_000 }, decimals: 9 });
  });

  it("shows each mint with its supply, a dash for a supply the back end lacks", async () => {
    renderApp({ loggedIn: true, path: "/mints", handlers: mintsBackEnd() });
    const pel = await card("PEL");
    expect(within(pel).getByTestId("supply")).toHaveTextContent("Total supply:1k500");
    expect(within(pel).getByText("Decimals: 6")).toBeVisible();
    expect(within(pel).getByText("ID: 0f6c…abcd")).toBeVisible();
    expect(within(pel).getByText("PeLMin…111111")).toBeVisible();
    expect(within(await card("GONE")).getByTestId("supply")).toHaveTextContent("Total supply: –");
    expect(within(pel).queryByRole("img", { name: "Supply not read" })).toBeNull();
    expect(within(pel).getAllByRole("button").map((b) => b.getAttribute("aria-label"))).toEqual(["Mint more", "Copy", "Change authority", "Edit"]);
    // Nothing a scroll passes keeps memory in the web view.
    expect(inlineStyledInCell(pel)).toEqual([]);
    expect(screen.getAllByRole("button").map((b) => b.textContent).filter((text) => ["Create mint", "Add mint to database", "Export", "Import"].includes(text ?? ""))).toEqual(
      ["Create mint", "Add mint to database", "Export", "Import"],
    );
  });

  it("marks a supply it could not read with the reason, and says once that the node could not be reached", async () => {
    const unreachable = "error sending request: Couldn't connect to server";
    const handlers = mintsBackEnd();
    handlers.mints_load_with_supply = (a) =>
      windowOf(
        [
          { ...PEL, supply: null, supply_error: unreachable },
          { ...GONE, supply_error: "RPC response error -32602: Invalid param: could not find account" },
        ],
        a,
      );
    renderApp({ loggedIn: true, path: "/mints", handlers });
    const pel = await card("PEL");
    expect(within(pel).getByTestId("supply")).toHaveTextContent("Total supply: –");
    expect(within(pel).getByRole("img", { name: "Supply not read" })).toBeVisible();
    expect(within(await card("GONE")).getByRole("img", { name: "Supply not read" })).toBeVisible();
    // With the node unreachable every card takes this form: it too keeps nothing a scroll passes.
    expect(inlineStyledInCell(pel)).toEqual([]);
    const notice = await findNotice("Supplies could not be read");
    expect(notice).toHaveTextContent(`The RPC node could not be reached. ${unreachable}`);
    expect(screen.getAllByText("Supplies could not be read")).toHaveLength(1);
  });

  it("draws the stored list before any supply and fills the supplies in as their windows come", async () => {
    const mints = Array.from({ length: FIRST_MINTS + 40 }, (_, i) => ({ ...PEL, id: `id-${i}`, symbol: `M${String(i).padStart(3, "0")}`, address: `Addr${i}` }));
    const [firstWindow, nextWindow] = [deferred<unknown>(), deferred<unknown>()];
    const handlers = mintsBackEnd();
    handlers.mints_load = (a) => windowOf(mints, a).map((m) => ({ ...m, supply: null }));
    handlers.mints_load_with_supply = (a) => ((a.offset as number) === 0 ? firstWindow : nextWindow).promise;
    const { bridge } = renderApp({ loggedIn: true, path: "/mints", handlers });
    // Drawn while the node has answered nothing: the supply is being read, not missing.
    const first = await card("M000");
    expect(within(first).getByTestId("supply")).toHaveAttribute("aria-busy", "true");
    expect(within(first).getByTestId("supply")).not.toHaveTextContent("–");
    // The grid holds every mint from the start.
    let grid = first.parentElement!;
    while (grid.style.height === "") grid = grid.parentElement!;
    const height = parseFloat(grid.style.height);
    expect(height).toBeGreaterThan(0);
    expect(bridge.callsOf("mints_load_with_supply")).toEqual([{ offset: 0, limit: FIRST_MINTS }]);

    await act(async () => firstWindow.resolve(windowOf(mints, { offset: 0, limit: FIRST_MINTS })));
    await waitFor(() => expect(within(first).getByTestId("supply")).toHaveTextContent("Total supply:1k500"));
    // The next window is asked for once the first came; the cards drawn stay those drawn.
    expect(bridge.callsOf("mints_load_with_supply")).toEqual([{ offset: 0, limit: FIRST_MINTS }, { offset: FIRST_MINTS, limit: SUPPLY_WINDOW }]);
    expect(screen.getByRole("article", { name: "M000" })).toBe(first);
    expect(parseFloat(grid.style.height)).toBe(height);

    // A window that fails leaves its mints without a supply, said as a failed load.
    await act(async () => nextWindow.reject("database is locked"));
    expect(await screen.findByText("Failed to load mints")).toBeVisible();
    await waitFor(() => expect(screen.queryAllByTestId("supply").filter((e) => e.getAttribute("aria-busy") === "true")).toEqual([]));
  });

  it("reads the list again when the language changes", async () => {
    const { bridge } = renderApp({ loggedIn: true, path: "/mints", handlers: mintsBackEnd() });
    await card("PEL");
    expect(loadsOf(bridge)).toHaveLength(1);
    try {
      await act(async () => {
        await i18next.changeLanguage("de");
      });
      await waitFor(() => expect(loadsOf(bridge)).toHaveLength(2));
    } finally {
      await act(async () => {
        await i18next.changeLanguage("en");
      });
    }
  });

  it("keeps the list it has when a reload fails, and reloads on its own scope and on all", async () => {
    const handlers = mintsBackEnd();
    let fail = false;
    const load = handlers.mints_load_with_supply!;
    handlers.mints_load_with_supply = (a) => {
      if (fail) throw "database is locked";
      return load(a);
    };
    const { bridge } = renderApp({ loggedIn: true, path: "/mints", handlers });
    // Both cards on screen before the reloads: the list kept is the whole list.
    await card("PEL");
    await card("GONE");
    fail = true;
    act(() => {
      void bridge.emit("pelmor:refresh", { scope: "mints" });
      void bridge.emit("pelmor:refresh", { scope: "boxes" });
      void bridge.emit("pelmor:refresh", { scope: "all" });
    });
    // The later of two reloads under way answers for both.
    expect(await screen.findByText("Failed to load mints")).toBeVisible();
    expect(screen.getAllByText("database is locked")).toHaveLength(1);
    expect(loadsOf(bridge)).toHaveLength(3);
    expect(screen.getAllByRole("article")).toHaveLength(2);
  });

  it("adds a mint as typed, and reports an address already listed", async () => {
    const user = userEvent.setup({ delay: null });
    const { bridge } = renderApp({ loggedIn: true, path: "/mints", handlers: mintsBackEnd() });
    await user.click(await screen.findByRole("button", { name: "Add mint to database" }));
    expect(within(drawer()).getByRole("heading", { name: "Add new mint" })).toBeVisible();
    expect(within(drawer()).getByRole("textbox", { name: "Decimals" })).toHaveValue("6");
    fireEvent.change(within(drawer()).getByRole("textbox", { name: "Symbol" }), { target: { value: " USDC (Devnet) " } });
    fireEvent.change(within(drawer()).getByRole("textbox", { name: "Mint address" }), { target: { value: NEW_MINT } });
    fireEvent.change(within(drawer()).getByRole("textbox", { name: "Decimals" }), { target: { value: "" } });
    await user.click(within(drawer()).getByRole("button", { name: "Create" }));
    expect(bridge.callsOf("mint_create")).toEqual([]);

    // 25 is out of range: it stays as typed, marked, and Enter sends nothing until it is mended.
    const decimals = within(drawer()).getByRole("textbox", { name: "Decimals" });
    await user.type(decimals, "25{Enter}");
    expect(decimals).toHaveValue("25");
    expect(within(drawer()).getByText("Enter a whole number from 0 to 18.")).toBeVisible();
    expect(within(drawer()).getByRole("button", { name: "Create" })).toBeDisabled();
    expect(bridge.callsOf("mint_create")).toEqual([]);
    await user.type(decimals, "{Backspace}{Enter}");
    expect(await screen.findByText("The mint was added to the list")).toBeVisible();
    expect(bridge.callsOf("mint_create")).toEqual([{ symbol: " USDC (Devnet) ", address: NEW_MINT, decimals: 2 }]);
    expect((await card("USDC (Devnet)")).getAttribute("aria-label")).toBe(" USDC (Devnet) ");

    await user.click(screen.getByRole("button", { name: "Add mint to database" }));
    fireEvent.change(within(drawer()).getByRole("textbox", { name: "Symbol" }), { target: { value: "Again" } });
    fireEvent.change(within(drawer()).getByRole("textbox", { name: "Mint address" }), { target: { value: PEL.address } });
    await user.click(within(drawer()).getByRole("button", { name: "Create" }));
    expect(await screen.findByText("Error adding the mint to the list")).toBeVisible();
    expect(screen.getByText("UNIQUE constraint failed: mints.address")).toBeVisible();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getAllByRole("article")).toHaveLength(3);
  });

  it("edits only the symbol and deletes without asking", async () => {
    const user = userEvent.setup({ delay: null });
    const { bridge } = renderApp({ loggedIn: true, path: "/mints", handlers: mintsBackEnd() });
    await user.click(within(await card("GONE")).getByRole("button", { name: "Edit" }));
    expect(within(drawer()).getByRole("heading", { name: "Edit mint" })).toBeVisible();
    expect(within(drawer()).getByRole("textbox", { name: "Mint address" })).toHaveAttribute("readonly");
    expect(within(drawer()).getByRole("textbox", { name: "Decimals" })).toBeDisabled();
    expect(within(drawer()).getByText("On-chain total supply: –")).toBeVisible();
    fireEvent.change(within(drawer()).getByRole("textbox", { name: "Symbol" }), { target: { value: "KEPT" } });
    await user.click(within(drawer()).getByRole("button", { name: "Save" }));
    expect(await screen.findByText("Mint has been saved")).toBeVisible();
    expect(bridge.callsOf("mint_update")).toEqual([{ id: GONE.id, symbol: "KEPT", address: GONE.address, decimals: 9 }]);

    // Pressed again while the answer is awaited: one call.
    await user.click(within(await card("KEPT")).getByRole("button", { name: "Edit" }));
    await pressDeleteWhileAnswerIsAwaited(user, bridge, "mint_delete");
    expect(await screen.findByText("Mint was deleted")).toBeVisible();
    expect(bridge.callsOf("mint_delete")).toEqual([{ id: GONE.id }]);
    expect(screen.queryByText("Error deleting mint")).toBeNull();
    await waitFor(() => expect(screen.getAllByRole("article").map((a) => a.getAttribute("aria-label"))).toEqual(["PEL"]));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("creates a mint on chain with the vault's secret, follows its stages and records it", async () => {
    const user = userEvent.setup({ delay: null });
    const handlers = mintsBackEnd();
    const chain = deferred<unknown>();
    handlers.mint_create_onchain = () => chain.promise;
    const { bridge } = renderApp({ loggedIn: true, path: "/mints", handlers });
    await openCreate(user);
    const create = within(drawer()).getByRole("button", { name: "Create mint" });
    fireEvent.change(within(drawer()).getByRole("textbox", { name: "Token symbol" }), { target: { value: "  NEW " } });
    await choose("Wallet (fee payer & mint authority)", /^Payer/);
    expect(create).toBeDisabled();
    await choose("Freeze authority", /^Holder/);
    expect(create).toBeEnabled();
    fireEvent.change(within(drawer()).getByRole("textbox", { name: "Initial supply" }), { target: { value: "1.5" } });
    await choose("Scale", "Thousands (×1 000)");
    expect(within(drawer()).getByTestId("supply-preview")).toHaveTextContent("Resulting initial supply: 1k500");

    await user.click(create);
    await waitFor(() => expect(bridge.callsOf("mint_create_onchain")).toHaveLength(1));
    expect(bridge.callsOf("mint_create_onchain")[0]).toEqual({
      input: { base58_secret: SECRET, decimals: 6, initial_supply: 1_500_000_000, program: "classic", freeze_authority: WALLETS[1]!.public_key },
    });
    const overlay = screen.getByRole("status", { name: "Create SPL Mint" });
    expect(overlay).toHaveTextContent("starting");
    act(() => void bridge.emit("mint-create-progress", "db_upsert"));
    expect(overlay).toHaveTextContent("db_upsert");

    chain.resolve({ sig_create: "S1", sig_mint_to: "S2", mint: NEW_MINT, recipient_ata: "ATA", program: "Tokenkeg" });
    expect(await screen.findByText(`Mint address: ${NEW_MINT}`)).toBeVisible();
    expect(bridge.callsOf("mint_create")).toEqual([{ symbol: "NEW", address: NEW_MINT, decimals: 6 }]);
    expect(await card("NEW")).toBeVisible();
    expect(bridge.callsOf("sync_all_accounts")).toHaveLength(1);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.queryByRole("status", { name: "Create SPL Mint" })).toBeNull();
    expectSecretNowhere();
  });

  it("keeps the create dialog open on a failure and reports a failed recording in orange", async () => {
    const user = userEvent.setup({ delay: null });
    const handlers = mintsBackEnd();
    let attempt = 0;
    handlers.mint_create_onchain = () => {
      attempt += 1;
      if (attempt === 1) throw "send: Transaction simulation failed: insufficient lamports";
      return { sig_create: "S1", sig_mint_to: null, mint: PEL.address, recipient_ata: null, program: "Tokenkeg" };
    };
    const { bridge } = renderApp({ loggedIn: true, path: "/mints", handlers });
    await openCreate(user);
    fireEvent.change(within(drawer()).getByRole("textbox", { name: "Token symbol" }), { target: { value: "DUP" } });
    await choose("Wallet (fee payer & mint authority)", /^Payer/);
    await choose("Recipient owner (optional)", /^Holder/);
    await choose("Freeze authority", /^Payer/);
    await user.click(within(drawer()).getByRole("radio", { name: "Token-2022" }));
    await user.click(within(drawer()).getByRole("button", { name: "Create mint" }));
    expect(await screen.findByText("Create mint failed")).toBeVisible();
    expect(screen.getByText("send: Transaction simulation failed: insufficient lamports")).toBeVisible();
    expect(within(drawer()).getByText("Stage: error")).toBeVisible();
    expect(within(drawer()).getByRole("textbox", { name: "Token symbol" })).toHaveValue("DUP");
    expect(bridge.callsOf("mint_create_onchain")[0]!.input).toMatchObject({ program: "2022", recipient_owner: WALLETS[1]!.public_key });

    // The second attempt creates a mint whose address the list already holds. The form's lock
    // is let go a render after the stage line shows; a click before that finds the button disabled.
    const again = within(drawer()).getByRole("button", { name: "Create mint" });
    await waitFor(() => expect(again).toBeEnabled());
    await user.click(again);
    expect(await screen.findByText("Mint created on-chain, but DB insert failed")).toBeVisible();
    expect(screen.getByText("UNIQUE constraint failed: mints.address")).toBeVisible();
    expect(await screen.findByText(`Mint address: ${PEL.address}`)).toBeVisible();
    expectSecretNowhere();
  });

  it("says why minting was refused and keeps the program logs in the error log", async () => {
    const user = userEvent.setup({ delay: null });
    const reason =
      "send: RPC response error -32002: the signer is not the mint's mint authority (Transaction simulation failed: " +
      "Error processing Instruction 1: custom program error: 0x4)";
    const handlers = mintsBackEnd();
    handlers.mint_mint_to_existing = () => {
      throw `${reason}; 2 log messages:\n  Program log: Instruction: MintTo\n  Program log: Error: owner does not match\n`;
    };
    renderApp({ loggedIn: true, path: "/mints", handlers });
    await user.click(within(await card("PEL")).getByRole("button", { name: "Mint more" }));
    await choose("Wallet (fee payer & mint authority)", /^Payer/);
    fireEvent.change(within(drawer()).getByRole("textbox", { name: "Amount" }), { target: { value: "1" } });
    await user.click(within(drawer()).getByRole("button", { name: "Mint tokens" }));
    const notice = await findNotice("Mint failed");
    expect(notice).toHaveTextContent(`${reason} See the error log for details.`);
    expect(notice).not.toHaveTextContent("Program log");
    expect(errorLogStore.getState().current).toMatchObject({ title: "Mint failed" });
    expect(errorLogStore.getState().current?.message).toContain("Program log: Error: owner does not match");
    expectSecretNowhere();
  });

  it("keeps decimals out of range as typed in the create drawer, and refuses a supply finer than them in words", async () => {
    const user = userEvent.setup({ delay: null });
    const { bridge } = renderApp({ loggedIn: true, path: "/mints", handlers: mintsBackEnd() });
    await openCreate(user);
    fireEvent.change(within(drawer()).getByRole("textbox", { name: "Token symbol" }), { target: { value: "ZERO" } });
    await choose("Wallet (fee payer & mint authority)", /^Payer/);
    await choose("Freeze authority", /^Holder/);
    const create = within(drawer()).getByRole("button", { name: "Create mint" });
    // 18 once became 1, key by key, and created a mint with it for good.
    const decimals = within(drawer()).getByRole("textbox", { name: "Decimals" });
    await user.clear(decimals);
    await user.type(decimals, "18");
    expect(decimals).toHaveValue("18");
    expect(within(drawer()).getByText("Enter a whole number from 0 to 9.")).toBeVisible();
    expect(create).toBeDisabled();
    fireEvent.change(decimals, { target: { value: "0" } });
    expect(create).toBeEnabled();
    // 1.5 tokens of a mint without decimals are none of its units; 1.5 thousand are.
    const supply = within(drawer()).getByRole("textbox", { name: "Initial supply" });
    fireEvent.change(supply, { target: { value: "1.5" } });
    expect(within(drawer()).getByText("ZERO has 0 decimals.")).toBeVisible();
    expect(create).toBeDisabled();
    await choose("Scale", "Thousands (×1 000)");
    expect(within(drawer()).queryByText("ZERO has 0 decimals.")).toBeNull();
    expect(within(drawer()).getByTestId("supply-preview")).toHaveTextContent("Resulting initial supply: 1k500");
    fireEvent.change(supply, { target: { value: "1,000.5" } });
    expect(within(drawer()).getByText("Enter a plain number such as 1000.5.")).toBeVisible();
    await user.click(create);
    expect(bridge.callsOf("mint_create_onchain")).toEqual([]);
  });

  it("refuses an amount finer than the mint in words in the mint-more drawer and sends nothing", async () => {
    const user = userEvent.setup({ delay: null });
    const { bridge } = renderApp({ loggedIn: true, path: "/mints", handlers: mintsBackEnd() });
    await user.click(within(await card("PEL")).getByRole("button", { name: "Mint more" }));
    await choose("Wallet (fee payer & mint authority)", /^Payer/);
    const amount = within(drawer()).getByRole("textbox", { name: "Amount" });
    await user.clear(amount);
    await user.type(amount, "0.0000001{Enter}");
    expect(within(drawer()).getByText("PEL has 6 decimals.")).toBeVisible();
    expect(within(drawer()).getByTestId("amount-preview")).toHaveTextContent("Resulting amount: 0");
    expect(within(drawer()).getByRole("button", { name: "Mint tokens" })).toBeDisabled();
    expect(bridge.callsOf("mint_mint_to_existing")).toEqual([]);
  });

  it("mints more with the mint's decimals and the program chosen, synchronizing after each", async () => {
    const user = userEvent.setup({ delay: null });
    const handlers = mintsBackEnd();
    handlers.mint_mint_to_existing = () => ({ sig_mint_to: "SigMore", recipient_ata: "AtaMore" });
    const { bridge } = renderApp({ loggedIn: true, path: "/mints", handlers });
    await user.click(within(await card("GONE")).getByRole("button", { name: "Mint more" }));
    expect(within(drawer()).getByText(`Mint: ${GONE.address}`)).toBeVisible();
    const mint = within(drawer()).getByRole("button", { name: "Mint tokens" });
    await choose("Wallet (fee payer & mint authority)", /^Payer/);
    expect(mint).toBeDisabled();
    fireEvent.change(within(drawer()).getByRole("textbox", { name: "Amount" }), { target: { value: "2" } });
    await choose("Scale", "Millions (×1 000 000)");
    expect(within(drawer()).getByTestId("amount-preview")).toHaveTextContent("Resulting amount: 2M");
    await user.click(mint);
    expect(await screen.findByText("Tokens minted")).toBeVisible();
    expect(screen.getByText(/Signature: SigMore/)).toHaveTextContent("Signature: SigMoreATA: AtaMore");
    expect(bridge.callsOf("mint_mint_to_existing")).toEqual([
      { input: { base58_secret: SECRET, mint: GONE.address, amount: 2_000_000_000_000_000, program: "classic" }, decimals: 9 },
    ]);
    expect(bridge.emitted).toContainEqual({ event: "pelmor:refresh", payload: { scope: "mints" } });
    await waitFor(() => expect(bridge.callsOf("sync_all_accounts")).toHaveLength(1));
    expect(screen.queryByRole("dialog")).toBeNull();

    // A Token-2022 mint: the program chosen goes with the request.
    await user.click(within(await card("GONE")).getByRole("button", { name: "Mint more" }));
    await choose("Wallet (fee payer & mint authority)", /^Payer/);
    await user.click(within(drawer()).getByRole("radio", { name: "Token-2022" }));
    fireEvent.change(within(drawer()).getByRole("textbox", { name: "Amount" }), { target: { value: "1" } });
    await user.click(within(drawer()).getByRole("button", { name: "Mint tokens" }));
    await waitFor(() => expect(bridge.callsOf("mint_mint_to_existing")).toHaveLength(2));
    expect(bridge.callsOf("mint_mint_to_existing")[1]!.input).toMatchObject({ amount: 1_000_000_000, program: "2022" });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    await waitFor(() => expect(bridge.callsOf("sync_all_accounts")).toHaveLength(2));
    expectSecretNowhere();
  });

  it("synchronizes after a mint only: closing without one changes nothing, and a failed sync says so", async () => {
    const user = userEvent.setup({ delay: null });
    const handlers = mintsBackEnd();
    handlers.mint_mint_to_existing = () => ({ sig_mint_to: "SigMore", recipient_ata: "AtaMore" });
    const { bridge } = renderApp({ loggedIn: true, path: "/mints", handlers });
    // Closing without minting changed nothing: no synchronization, no reload.
    const pel = await card("PEL");
    let loads = loadsOf(bridge).length;
    await user.click(within(pel).getByRole("button", { name: "Mint more" }));
    await user.click(within(drawer()).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(bridge.callsOf("sync_all_accounts")).toHaveLength(0);
    expect(loadsOf(bridge).length).toBe(loads);

    // A failed sync after minting says so, and the list is still reloaded.
    bridge.handlers.sync_all_accounts = () => {
      throw "getTokenAccountsByOwner: connection refused";
    };
    loads = loadsOf(bridge).length;
    await user.click(within(await card("PEL")).getByRole("button", { name: "Mint more" }));
    await choose("Wallet (fee payer & mint authority)", /^Payer/);
    fireEvent.change(within(drawer()).getByRole("textbox", { name: "Amount" }), { target: { value: "3" } });
    await user.click(within(drawer()).getByRole("button", { name: "Mint tokens" }));
    expect(await screen.findByText("Sync failed")).toBeVisible();
    expect(screen.getByText("getTokenAccountsByOwner: connection refused")).toBeVisible();
    await waitFor(() => expect(loadsOf(bridge).length).toBeGreaterThan(loads));
    expectSecretNowhere();
  });

  it("mints the amount as typed once, and a late answer closes no drawer opened since but syncs", async () => {
    const user = userEvent.setup({ delay: null });
    const handlers = mintsBackEnd();
    const minted = deferred<unknown>();
    handlers.mint_mint_to_existing = () => minted.promise;
    const { bridge } = renderApp({ loggedIn: true, path: "/mints", handlers });
    await user.click(within(await card("PEL")).getByRole("button", { name: "Mint more" }));
    await choose("Wallet (fee payer & mint authority)", /^Payer/);
    // Enter before the field lost the focus, and again while the answer is awaited.
    await user.type(within(drawer()).getByRole("textbox", { name: "Amount" }), "{Backspace}1.50{Enter}");
    await user.keyboard("{Enter}");
    await waitFor(() => expect(bridge.callsOf("mint_mint_to_existing")).toHaveLength(1));
    expect(bridge.callsOf("mint_mint_to_existing")[0]!.input).toMatchObject({ mint: PEL.address, amount: 1_500_000 });
    await user.click(within(drawer()).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(bridge.callsOf("sync_all_accounts")).toHaveLength(0);

    await user.click(within(await card("GONE")).getByRole("button", { name: "Mint more" }));
    expect(within(drawer()).getByText(`Mint: ${GONE.address}`)).toBeVisible();
    await act(async () => minted.resolve({ sig_mint_to: "SigLate", recipient_ata: "AtaLate" }));
    expect(await screen.findByText("Tokens minted")).toBeVisible();
    expect(within(drawer()).getByText(`Mint: ${GONE.address}`)).toBeVisible();
    expect(bridge.callsOf("sync_all_accounts")).toHaveLength(1);
    expect(bridge.callsOf("mint_mint_to_existing")).toHaveLength(1);
  });

  it("holds Mint more after an unknown outcome: a second press sends nothing, here or after reopening, until the chain settles it", async () => {
    const user = userEvent.setup({ delay: null });
    const handlers = mintsBackEnd();
    const SIG = "4".repeat(88);
    const unknown = `send: outcome unknown for signature ${SIG}: HTTP status 502; look it up before sending again`;
    const minting = { signature: SIG, kind: "mint_more", subject: PEL.address, details: { mint: PEL.address, amount: "100000000", decimals: 6, recipient_owner: null } };
    let held: (typeof minting)[] = [];
    handlers.mint_mint_to_existing = () => {
      held = [minting];
      throw unknown;
    };
    handlers.pending_sends_of_wallet = (a) => (a.walletId === "w-1" ? held : []);
    handlers.settle_pending_send = () => {
      held = [];
      return "landed";
    };
    const { bridge } = renderApp({ loggedIn: true, path: "/mints", handlers });
    const openMintMore = async (wallet: RegExp) => {
      await user.click(within(await card("PEL")).getByRole("button", { name: "Mint more" }));
      await choose("Wallet (fee payer & mint authority)", wallet);
      fireEvent.change(within(drawer()).getByRole("textbox", { name: "Amount" }), { target: { value: "100" } });
    };
    await openMintMore(/^Payer/);
    const mintTokens = () => within(drawer()).getByRole("button", { name: "Mint tokens" });
    await user.click(mintTokens());
    expect(await findNotice("Outcome unknown")).toBeVisible();

    // The drawer stays filled but names the mint that may still land and holds its button.
    const notice = within(await within(drawer()).findByTestId("pending-send"));
    expect(notice.getByText(new RegExp(`minting 100\\.000000 of mint ${PEL.address}.*signature ${SIG}`))).toBeVisible();
    expect(mintTokens()).toBeDisabled();
    fireEvent.click(mintTokens());
    fireEvent.submit(mintTokens().closest("form")!);
    expect(bridge.callsOf("mint_mint_to_existing")).toHaveLength(1);

    // Closed and opened again, the same signer is held; another is not.
    await user.click(within(drawer()).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await openMintMore(/^Payer/);
    await within(drawer()).findByTestId("pending-send");
    expect(mintTokens()).toBeDisabled();
    await choose("Wallet (fee payer & mint authority)", /^Holder/);
    await waitFor(() => expect(within(drawer()).queryByTestId("pending-send")).toBeNull());
    expect(mintTokens()).toBeEnabled();

    // Settled: the Payer may mint again.
    await choose("Wallet (fee payer & mint authority)", /^Payer/);
    await user.click(within(await within(drawer()).findByTestId("pending-send")).getByRole("button", { name: "Check its outcome" }));
    expect(await findNotice("Pending transaction settled")).toBeVisible();
    await waitFor(() => expect(mintTokens()).toBeEnabled());
    expect(bridge.callsOf("settle_pending_send")).toEqual([{ signature: SIG }]);
    expect(bridge.callsOf("mint_mint_to_existing")).toHaveLength(1);
  });

  it.each([
    ["Create mint", "mint_create", "", "Wallet (fee payer & mint authority)", "Create mint"],
    ["Change authority", "mint_authority", PEL.address, "Wallet (current mint authority)", "Update authority"],
  ])("holds %s while a send of its kind by the signer may still land", async (opener, kind, subject, walletLabel, submit) => {
    const user = userEvent.setup({ delay: null });
    const handlers = mintsBackEnd();
    handlers.pending_sends_of_wallet = (a) =>
      a.walletId === "w-1" ? [{ signature: "SigHeld", kind, subject, details: { mint: PEL.address, authority_type: "mint" } }] : [];
    renderApp({ loggedIn: true, path: "/mints", handlers });
    if (opener === "Create mint") await openCreate(user);
    else await user.click(within(await card("PEL")).getByRole("button", { name: opener }));
    await choose(walletLabel, /^Payer/);
    expect(within(await within(drawer()).findByTestId("pending-send")).getByText(/signature SigHeld/)).toBeVisible();
    expect(within(drawer()).getByRole("button", { name: submit })).toBeDisabled();
  });

  it("keeps a drawer opened since when a change of authority answers late", async () => {
    const user = userEvent.setup({ delay: null });
    const handlers = mintsBackEnd();
    const changed = deferred<unknown>();
    handlers.mint_set_mint_authority = () => changed.promise;
    const { bridge } = renderApp({ loggedIn: true, path: "/mints", handlers });
    await user.click(within(await card("PEL")).getByRole("button", { name: "Change authority" }));
    await choose("Wallet (current mint authority)", /^Payer/);
    await user.click(within(drawer()).getByRole("button", { name: "Update authority" }));
    await waitFor(() => expect(bridge.callsOf("mint_set_mint_authority")).toHaveLength(1));
    await user.click(within(drawer()).getByRole("button", { name: "Close" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    await user.click(within(await card("GONE")).getByRole("button", { name: "Change authority" }));
    await act(async () => changed.resolve(null));
    expect(await screen.findByText("mint authority set to None.")).toBeVisible();
    expect(within(drawer()).getByRole("heading", { name: "Change token authority for GONE" })).toBeVisible();
  });

  it("changes an authority, or removes it with an empty field", async () => {
    const user = userEvent.setup({ delay: null });
    const handlers = mintsBackEnd();
    handlers.mint_set_mint_authority = (a) => {
      const input = a.input as Record<string, unknown>;
      if (input.new_authority === "bad") throw "new authority: invalid pubkey `bad`: String is the wrong size";
      return null;
    };
    const { bridge } = renderApp({ loggedIn: true, path: "/mints", handlers });
    await user.click(within(await card("PEL")).getByRole("button", { name: "Change authority" }));
    expect(within(drawer()).getByRole("heading", { name: "Change token authority for PEL" })).toBeVisible();
    const update = within(drawer()).getByRole("button", { name: "Update authority" });
    expect(update).toBeDisabled();
    await choose("Wallet (current mint authority)", /^Payer/);
    await choose("Authority type", "Freeze authority (who can freeze/unfreeze token accounts)");
    expect(within(drawer()).getByRole("textbox", { name: "Wallet (current freeze authority)" })).toBeVisible();
    fireEvent.change(within(drawer()).getByRole("textbox", { name: "New authority (optional)" }), { target: { value: "bad" } });
    await user.click(update);
    expect(await screen.findByText("Error updating authority")).toBeVisible();
    expect(screen.getByRole("dialog")).toBeVisible();

    fireEvent.change(within(drawer()).getByRole("textbox", { name: "New authority (optional)" }), { target: { value: " \t " } });
    await user.click(update);
    expect(await screen.findByText("freeze authority set to None.")).toBeVisible();
    expect(bridge.callsOf("mint_set_mint_authority").at(-1)).toEqual({
      input: { base58_secret: SECRET, mint: PEL.address, authority_type: "freeze", new_authority: null, program: "classic" },
    });
    expect(screen.queryByRole("dialog")).toBeNull();

    expectSecretNowhere();
  });

  it("starts every opening from the mint authority, the classic program and an empty field, and sends the trimmed key and the program", async () => {
    const user = userEvent.setup({ delay: null });
    const handlers = mintsBackEnd();
    handlers.mint_set_mint_authority = () => null;
    const { bridge } = renderApp({ loggedIn: true, path: "/mints", handlers });
    await user.click(within(await card("PEL")).getByRole("button", { name: "Change authority" }));
    await choose("Authority type", "Freeze authority (who can freeze/unfreeze token accounts)");
    fireEvent.change(within(drawer()).getByRole("textbox", { name: "New authority (optional)" }), { target: { value: "typed" } });
    await user.click(within(drawer()).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    await user.click(within(await card("PEL")).getByRole("button", { name: "Change authority" }));
    expect(within(drawer()).getByRole("textbox", { name: "Authority type" })).toHaveValue("Mint authority (who can mint more tokens)");
    expect(within(drawer()).getByRole("textbox", { name: "New authority (optional)" })).toHaveValue("");
    await choose("Wallet (current mint authority)", /^Holder/);
    await user.click(within(drawer()).getByRole("radio", { name: "Token-2022" }));
    fireEvent.change(within(drawer()).getByRole("textbox", { name: "New authority (optional)" }), { target: { value: ` ${WALLETS[0]!.public_key} ` } });
    await user.click(within(drawer()).getByRole("button", { name: "Update authority" }));
    expect(await screen.findByText("New mint authority set.")).toBeVisible();
    expect(bridge.callsOf("mint_set_mint_authority")).toEqual([
      { input: { base58_secret: SECRET, mint: PEL.address, authority_type: "mint", new_authority: WALLETS[0]!.public_key, program: "2022" } },
    ]);

    // The program starts from the classic one at every opening.
    await user.click(within(await card("PEL")).getByRole("button", { name: "Change authority" }));
    expect(within(drawer()).getByRole("radio", { name: "Classic" })).toBeChecked();
  });
});

describe("mint list export and import", () => {
  const EXPORTED = '{\n  "version": 1,\n  "cluster": "devnet",\n  "exported_at": 1,\n  "mints": []\n}';

  function fileBackEnd(dialogAnswers: unknown[]) {
    const handlers = mintsBackEnd();
    handlers.mint_export_json = () => EXPORTED;
    handlers["plugin:dialog|save"] = () => dialogAnswers.shift() ?? null;
    handlers["plugin:dialog|open"] = () => dialogAnswers.shift() ?? null;
    handlers["plugin:fs|write_text_file"] = (a) => {
      if (String(a.path).startsWith("/ro/")) throw `failed to write file at path: ${String(a.path)} with error: Read-only file system`;
      return null;
    };
    return handlers;
  }

  it("writes the export text unchanged where the user chose with one notice, and stays quiet when the dialog is cancelled", async () => {
    const user = userEvent.setup({ delay: null });
    const { bridge } = renderApp({ loggedIn: true, path: "/mints", handlers: fileBackEnd([null, "/home/u/mints.json"]) });
    await user.click(await screen.findByRole("button", { name: "Export" }));
    await waitFor(() =>
      expect(bridge.callsOf("plugin:dialog|save")).toEqual([
        { title: "Export mints", defaultPath: "pelmor.mints.json", filters: [{ name: "JSON", extensions: ["json"] }] },
      ]),
    );
    await waitFor(() => expect(screen.getByRole("button", { name: "Export" })).toBeEnabled());
    expect(bridge.callsOf("plugin:fs|write_text_file")).toEqual([]);
    expect(screen.queryByRole("alert")).toBeNull();

    // One export, one notice: the file's, once it is written.
    await user.click(screen.getByRole("button", { name: "Export" }));
    expect(await screen.findByText("Export saved")).toBeVisible();
    expect(screen.getByText("/home/u/mints.json")).toBeVisible();
    expect(screen.getAllByRole("alert")).toHaveLength(1);
    expect(bridge.callsOf("plugin:fs|write_text_file")).toEqual([{ path: "/home/u/mints.json", contents: EXPORTED }]);
    expect(errorLogStore.getState().current).toBeNull();
  });

  it("reports a refused export, a failed dialog and a failed write as a failed export", async () => {
    const user = userEvent.setup({ delay: null });
    const handlers = fileBackEnd(["/ro/mints.json"]);
    const { bridge } = renderApp({ loggedIn: true, path: "/mints", handlers });
    await user.click(await screen.findByRole("button", { name: "Export" }));
    await waitFor(() => expect(errorLogStore.getState().current?.message).toBe("failed to write file at path: /ro/mints.json with error: Read-only file system"));
    expect(errorLogStore.getState().current?.title).toBe("Export failed");
    expect(await findNotice("Export failed")).toHaveTextContent(
      "Read-only file system See the error log for details.",
    );

    bridge.handlers["plugin:dialog|save"] = () => {
      throw "Command plugin:dialog|save not allowed by ACL";
    };
    await user.click(screen.getByRole("button", { name: "Export" }));
    await waitFor(() => expect(errorLogStore.getState().current?.message).toBe("Command plugin:dialog|save not allowed by ACL"));

    bridge.handlers.mint_export_json = () => {
      throw "Internal error: config.cluster missing";
    };
    const dialogs = bridge.callsOf("plugin:dialog|save").length;
    await user.click(screen.getByRole("button", { name: "Export" }));
    await waitFor(() => expect(errorLogStore.getState().current?.message).toBe("Internal error: config.cluster missing"));
    expect(bridge.callsOf("plugin:dialog|save")).toHaveLength(dialogs);
  });

  it("imports a picked file: checks it, sends the payload, reports skipped rows and reloads when rows were added", async () => {
    const user = userEvent.setup({ delay: null });
    const files: Record<string, string> = {
      "/a.json": JSON.stringify({ version: 1, cluster: " devnet ", mints: [{ symbol: " NEW ", address: NEW_MINT, decimals: 2, logo: "x" }, { symbol: "PEL", address: PEL.address, decimals: 6 }] }),
      "/same.json": JSON.stringify({ version: 1, cluster: "devnet", mints: [{ symbol: "PEL", address: PEL.address, decimals: 6 }] }),
      "/odd.json": JSON.stringify({ version: 1, cluster: "devnet", mints: [{ symbol: "PEL", address: PEL.address, decimals: 6 }, { symbol: "ODD", address: "odd", decimals: 6 }] }),
      "/bad.json": '{"version": "1", "cluster": "devnet", "mints": []}',
    };
    const handlers = fileBackEnd(["/a.json", null, ["/same.json"], "/odd.json", "/bad.json", "/missing.json"]);
    handlers["plugin:fs|read_text_file"] = (a) => {
      const text = files[String(a.path)];
      if (text === undefined) throw `failed to open file at path: ${String(a.path)} with error: No such file or directory`;
      return text;
    };
    handlers.mint_import_json = (a) => {
      const payload = a.payload as { mints: { symbol: string }[] };
      const refused = payload.mints.filter((m) => m.symbol === "PEL" || m.symbol === "ODD");
      const why = (m: { symbol: string }) => (m.symbol === "PEL" ? `mint symbol already exists: ${m.symbol}` : "Internal error: mint.address must not be empty");
      return { inserted: payload.mints.length - refused.length, skipped: refused.length, errors: refused.map(why) };
    };
    const { bridge } = renderApp({ loggedIn: true, path: "/mints", handlers });
    await screen.findByRole("article", { name: "PEL" });
    const loads = () => loadsOf(bridge).length;
    const before = loads();

    await user.click(screen.getByRole("button", { name: "Import" }));
    await waitFor(() => expect(errorLogStore.getState().current?.title).toBe("Import partially completed"));
    expect(bridge.callsOf("plugin:dialog|open")[0]).toEqual({ title: "Import mints", filters: [{ name: "JSON", extensions: ["json"] }], multiple: false, directory: false });
    expect(bridge.callsOf("mint_import_json")).toEqual([
      { payload: { version: 1, cluster: "devnet", mints: [{ symbol: "NEW", address: NEW_MINT, decimals: 2 }, { symbol: "PEL", address: PEL.address, decimals: 6 }] } },
    ]);
    expect(errorLogStore.getState().current).toMatchObject({ message: "Some items were skipped: 1", details: "mint symbol already exists: PEL" });
    await waitFor(() => expect(loads()).toBe(before + 1));

    // A cancelled dialog does nothing at all.
    errorLogStore.getState().clearError();
    await user.click(screen.getByRole("button", { name: "Import" }));
    await waitFor(() => expect(bridge.callsOf("plugin:dialog|open")).toHaveLength(2));
    expect(bridge.callsOf("plugin:fs|read_text_file")).toHaveLength(1);
    expect(errorLogStore.getState().current).toBeNull();

    // Every mint already listed: nothing was new, which is said as such; not reloaded. The list
    // answer's first path is read.
    await user.click(screen.getByRole("button", { name: "Import" }));
    await waitFor(() => expect(bridge.callsOf("mint_import_json")).toHaveLength(2));
    expect(bridge.callsOf("plugin:fs|read_text_file").at(-1)).toEqual({ path: "/same.json" });
    expect(await screen.findByText("Nothing new: all 1 mints are already in the list.")).toBeVisible();
    expect(errorLogStore.getState().current).toBeNull();

    // Nothing added, and not only known mints: nothing was imported, the reasons in the error log.
    await user.click(screen.getByRole("button", { name: "Import" }));
    await waitFor(() => expect(errorLogStore.getState().current?.title).toBe("Nothing imported"));
    expect(errorLogStore.getState().current).toMatchObject({
      message: "Some items were skipped: 2",
      details: "mint symbol already exists: PEL\nInternal error: mint.address must not be empty",
    });

    await user.click(screen.getByRole("button", { name: "Import" }));
    await waitFor(() => expect(errorLogStore.getState().current?.message).toBe("Invalid import file: version must be a number"));
    expect(errorLogStore.getState().current?.title).toBe("Import failed");

    await user.click(screen.getByRole("button", { name: "Import" }));
    await waitFor(() => expect(errorLogStore.getState().current?.message).toBe("failed to open file at path: /missing.json with error: No such file or directory"));
    expect(errorLogStore.getState().current?.title).toBe("Import failed");
    expect(bridge.callsOf("mint_import_json")).toHaveLength(3);
    expect(loads()).toBe(before + 1);
  });
});
