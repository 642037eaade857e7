import { act, fireEvent, getDefaultNormalizer, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { renderApp } from "../../test/app";
import { deferred } from "../../test/deferred";
import { testI18n } from "../../test/i18n";

beforeAll(async () => {
  await testI18n();
});

const WORDS = Array.from({ length: 12 }, (_, i) => `w${i}`);
const path = () => screen.getByTestId("path").textContent;
const next = () => screen.getByRole("button", { name: "Next step" });

function type(label: string, value: string) {
  fireEvent.change(screen.getByLabelText(label, { exact: false }), { target: { value } });
}

describe("RecoverSeedPage", () => {
  it("sends the inputs as typed once they suffice, and follows the scan's counter", async () => {
    const user = userEvent.setup({ delay: null });
    const scan = deferred<unknown>();
    const { bridge } = renderApp({
      loggedIn: true,
      path: "/recover-seed",
      handlers: { import_box_from_seed_cmd: () => scan.promise, save_topology_config: () => null },
    });
    expect(await screen.findByRole("heading", { name: "Recover from seed phrase" })).toBeVisible();
    expect(screen.getByLabelText("Box title", { exact: false })).toHaveFocus();
    expect(next()).toBeDisabled();

    type("Box title", "  Old & new  ");
    type("Box description", "from paper");
    type("Seed phrase", WORDS.slice(0, 11).join(" "));
    expect(next()).toBeDisabled();
    const phrase = `${WORDS.slice(0, 6).join("\n")}  ${WORDS.slice(6).join("  ")}\n`;
    type("Seed phrase", phrase);
    expect(next()).toBeEnabled();

    await user.click(next());
    const overlay = await screen.findByRole("status", { name: "Recover from seed phrase" });
    // Enter and Space on the still-focused button start no second import, and the window's
    // shortcuts do not leave the page under the overlay.
    expect(next()).toBeDisabled();
    await user.keyboard("{Enter} ");
    fireEvent.keyDown(window, { key: "h", ctrlKey: true });
    fireEvent.keyDown(window, { key: "[", ctrlKey: true });
    await act(async () => {});
    expect(path()).toBe("/recover-seed");
    expect(bridge.callsOf("import_box_from_seed_cmd")).toEqual([
      { payload: { title: "  Old & new  ", description: "from paper", seedPhrase: phrase } },
    ]);
    act(() => void bridge.emit("seed-import-progress", { current_acct: 0, max_accounts: 60, found_wallets: 0 }));
    expect(overlay).toHaveTextContent("1 / 60");
    act(() => void bridge.emit("seed-import-progress", { current_acct: 6, max_accounts: 60, found_wallets: 2 }));
    expect(overlay).toHaveTextContent("7 / 60");
    await act(async () => scan.resolve({ box_id: "b 9", wallet_count: 2 }));
    expect(await screen.findByRole("heading", { name: "Box created" })).toBeVisible();
    expect(screen.queryByRole("status", { name: "Recover from seed phrase" })).toBeNull();
  });

  it("clears the topology and syncs before the result, then opens the new box in place of the stepper", async () => {
    const user = userEvent.setup({ delay: null });
    const order: string[] = [];
    const step = (name: string) => () => {
      order.push(name);
      return null;
    };
    const { bridge } = renderApp({
      loggedIn: true,
      path: "/recover-seed",
      handlers: {
        import_box_from_seed_cmd: () => ({
          box_id: "b 9",
          wallet_count: 2,
          in_other_boxes: [
            { id: "w-1", box_id: "b-1", box_title: "Main", title: "Spending", public_key: "K1", key_scheme: "solana_ed25519" },
            { id: "w-2", box_id: "b-1", box_title: "Main", title: "Savings", public_key: "K2", key_scheme: "solana_ed25519" },
          ],
        }),
        save_topology_config: step("topology"),
        wallet_sync_all_sol_balances: step("balances"),
        sync_all_accounts: step("accounts"),
        wallet_list_for_box: () => [],
      },
    });
    await screen.findByRole("heading", { name: "Recover from seed phrase" });
    type("Box title", "  Old & new  ");
    type("Seed phrase", WORDS.join(" "));
    await user.click(next());
    expect(await screen.findByRole("heading", { name: "Box created" })).toBeVisible();
    expect(order[0]).toBe("topology");
    expect(order.slice(1).sort()).toEqual(["accounts", "balances"]);
    expect(bridge.callsOf("save_topology_config")).toEqual([{ topology: null }]);
    expect(await screen.findByText("Sync completed")).toBeVisible();
    expect(screen.getByText("ID: b 9")).toBeVisible();
    expect(screen.getByText(/Imported wallets/)).toHaveTextContent("Imported wallets: 2");
    // The phrase's wallets were in another box already: the result says which.
    expect(screen.getByText("Already in another box")).toBeVisible();
    expect(screen.getAllByRole("listitem").map((item) => item.textContent)).toEqual(["Main: Spending", "Main: Savings"]);

    await user.click(next());
    const asTyped = { normalizer: getDefaultNormalizer({ trim: false, collapseWhitespace: false }) };
    expect(await screen.findByText('Do you want to open the new box "  Old & new  " now?', asTyped)).toBeVisible();
    expect(screen.queryByRole("button", { name: "Next step" })).toBeNull();
    await user.click(screen.getByRole("button", { name: "Yes, open box" }));
    await waitFor(() => expect(path()).toBe("/boxes/b%209/wallets"));
    expect(await screen.findByText("Wallets for box (  Old & new  )", asTyped)).toBeInTheDocument();
    // The stepper's entry was replaced: back does not return to it.
    fireEvent.keyDown(window, { key: "[", ctrlKey: true });
    await act(async () => {});
    expect(path()).toBe("/boxes/b%209/wallets");
  });

  it("shows the back end's failure on the result step, marks the first step failed, and lets the user go back and try again", async () => {
    const user = userEvent.setup({ delay: null });
    let answer: () => unknown = () => {
      throw "rpc get_balance failed: error sending request: Couldn't connect to server";
    };
    const { bridge } = renderApp({
      loggedIn: true,
      path: "/recover-seed",
      handlers: { import_box_from_seed_cmd: () => answer(), save_topology_config: () => null },
    });
    await screen.findByRole("heading", { name: "Recover from seed phrase" });
    type("Box title", "Paper");
    type("Seed phrase", WORDS.join(" "));
    await user.click(next());
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "The RPC node could not be reached. rpc get_balance failed: error sending request: Couldn't connect to server",
    );
    // The first step did not go through: it carries no check mark.
    expect(screen.getByLabelText("Import failed")).toBeInTheDocument();
    expect(next()).toBeDisabled();
    expect(bridge.callsOf("save_topology_config")).toEqual([]);
    expect(bridge.callsOf("sync_all_accounts")).toEqual([]);

    await user.click(screen.getByRole("button", { name: /Enter seed phrase/ }));
    expect(screen.getByLabelText("Seed phrase", { exact: false })).toHaveValue(WORDS.join(" "));
    answer = () => {
      throw "no wallets found";
    };
    await user.click(next());
    expect(await screen.findByRole("alert")).toHaveTextContent(/^no wallets found$/);
    await user.click(screen.getByRole("button", { name: /Enter seed phrase/ }));
    answer = () => ({ box_id: "b-2", wallet_count: 1 });
    await user.click(next());
    expect(await screen.findByRole("heading", { name: "Box created" })).toBeVisible();
    expect(screen.queryByLabelText("Import failed")).toBeNull();
    await user.click(next());
    await user.click(screen.getByRole("button", { name: "No, go Home" }));
    await waitFor(() => expect(path()).toBe("/"));
  });

  it("takes an error without a message as unknown, and a failed topology clean-up only as a console line", async () => {
    const user = userEvent.setup({ delay: null });
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    let answer: () => unknown = () => {
      throw new Error("");
    };
    renderApp({
      loggedIn: true,
      path: "/recover-seed",
      handlers: {
        import_box_from_seed_cmd: () => answer(),
        save_topology_config: () => {
          throw "database is locked";
        },
      },
    });
    await screen.findByRole("heading", { name: "Recover from seed phrase" });
    type("Box title", "Paper");
    type("Seed phrase", WORDS.join(" "));
    await user.click(next());
    expect(await screen.findByRole("alert")).toHaveTextContent("Unknown error");

    await user.click(screen.getByRole("button", { name: /Enter seed phrase/ }));
    answer = () => ({ box_id: "b-3", wallet_count: 3 });
    await user.click(next());
    expect(await screen.findByRole("heading", { name: "Box created" })).toBeVisible();
    expect(error).toHaveBeenCalledWith("failed to clear topology snapshot", "database is locked");
    error.mockRestore();
  });
});
