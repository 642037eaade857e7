import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import i18next from "i18next";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { errorLogStore } from "../../lib/errorLog";
import { RefreshScope } from "../../lib/refresh";
import type { PendingSend, SendKind } from "../../shell/commands";
import { installFakeBridge } from "../../test/fakeBridge";
import { testI18n } from "../../test/i18n";
import { findNotice, renderWithProviders } from "../../test/render";
import { HeldSendNotice, usePendingSends } from "./PendingSend";
import { sendDescription } from "./sendDescription";

beforeAll(async () => {
  await testI18n();
});
beforeEach(() => errorLogStore.getState().clearError());

const MINT = "PeLMint1111111111111111111111111111111111111";
const OTHER_MINT = "OtherMint11111111111111111111111111111111111";
const SIGNATURE = "5".repeat(87);

const send = (kind: SendKind, subject: string, details: Record<string, unknown>, signature = SIGNATURE): PendingSend => ({
  signature,
  kind,
  subject,
  details,
});

describe("sendDescription", () => {
  const en = () => i18next.getFixedT("en", "err");
  it.each<[string, PendingSend, string]>([
    ["a mint in tokens", send("mint_more", MINT, { mint: MINT, amount: "100000000", decimals: 6 }), `minting 100.000000 of mint ${MINT}`],
    ["a mint without decimals, in smallest units", send("mint_more", MINT, { mint: MINT, amount: "18446744073709551615", decimals: null }), `minting 18446744073709551615 of mint ${MINT}`],
    ["a mint of an amount that is no number", send("mint_more", MINT, { mint: MINT, amount: 12 }), `minting  of mint ${MINT}`],
    ["a mint's creation", send("mint_create", "", { mint: MINT, decimals: 6 }), `creating the mint ${MINT}`],
    ["an account's creation", send("account_create", MINT, { mint: MINT }), `creating the token account of mint ${MINT}`],
    ["a freeze", send("account_freeze", "Acc1", { token_account: "Acc1", action: "freeze" }), "freezing the token account Acc1"],
    ["a thaw", send("account_freeze", "Acc1", { token_account: "Acc1", action: "thaw" }), "thawing the token account Acc1"],
    ["a mint authority's change", send("mint_authority", MINT, { mint: MINT, authority_type: "mint" }), `changing the mint authority of ${MINT}`],
    ["a freeze authority's change", send("mint_authority", MINT, { mint: MINT, authority_type: "freeze" }), `changing the freeze authority of ${MINT}`],
    ["a pool plan", send("pool_execute", "", { plan_id: "p-1" }), "executing the pool plan p-1"],
  ])("says %s", (_name, pending, words) => {
    expect(sendDescription(pending, en())).toBe(words);
  });
});

function Held({ walletId, subject }: { walletId: string | null; subject: string | null }) {
  const held = usePendingSends(walletId, "mint_more", subject, RefreshScope.MINTS);
  return (
    <>
      <HeldSendNotice held={held} />
      <button type="button" disabled={held.pending.length > 0}>
        Mint
      </button>
    </>
  );
}

describe("a held send", () => {
  const minting = send("mint_more", MINT, { mint: MINT, amount: "100000000", decimals: 6 });

  it("shows only the wallet's unsettled send of the kind and subject, and holds the button while it is there", async () => {
    const bridge = installFakeBridge({
      pending_sends_of_wallet: (a) =>
        a.walletId === "w-1"
          ? [send("mint_more", OTHER_MINT, { mint: OTHER_MINT, amount: "1", decimals: 0 }, "other"), send("mint_create", "", { mint: "New" }, "create"), minting]
          : [],
    });
    const { rerender } = renderWithProviders(<Held walletId="w-1" subject={MINT} />);
    const notice = within(await screen.findByTestId("pending-send"));
    expect(notice.getByText("Pending transaction")).toBeVisible();
    expect(notice.getByText(`A transaction was sent (minting 100.000000 of mint ${MINT}), but its outcome is not known yet (signature ${SIGNATURE}). No other transaction of this kind is sent from this wallet until it is settled.`)).toBeVisible();
    expect(screen.getByRole("button", { name: "Mint" })).toBeDisabled();

    rerender(<Held walletId="w-2" subject={MINT} />);
    await waitFor(() => expect(screen.queryByTestId("pending-send")).toBeNull());
    expect(screen.getByRole("button", { name: "Mint" })).toBeEnabled();
    rerender(<Held walletId={null} subject={MINT} />);
    expect(bridge.callsOf("pending_sends_of_wallet")).toEqual([{ walletId: "w-1" }, { walletId: "w-2" }]);
  });

  it("asks the chain on demand: still pending keeps it, landed releases it, a failed check is reported and keeps it", async () => {
    const user = userEvent.setup({ delay: null });
    let held = [minting];
    const outcomes: (() => string)[] = [
      () => "pending",
      () => {
        throw "error sending request: Connection refused";
      },
      () => {
        held = [];
        return "landed";
      },
    ];
    const bridge = installFakeBridge({ pending_sends_of_wallet: () => held, settle_pending_send: () => outcomes.shift()!() });
    renderWithProviders(<Held walletId="w-1" subject={MINT} />);
    const check = async () => user.click(within(await screen.findByTestId("pending-send")).getByRole("button", { name: "Check its outcome" }));

    await check();
    expect(await findNotice("Not settled yet")).toBeVisible();
    await check();
    await waitFor(() => expect(errorLogStore.getState().current?.title).toBe("The pending transaction could not be checked"));
    expect(screen.getByRole("button", { name: "Mint" })).toBeDisabled();
    await check();
    expect(await findNotice("Pending transaction settled")).toHaveTextContent(`The transaction (minting 100.000000 of mint ${MINT}) was finalized on chain.`);
    await waitFor(() => expect(screen.getByRole("button", { name: "Mint" })).toBeEnabled());
    expect(screen.queryByTestId("pending-send")).toBeNull();
    expect(bridge.callsOf("settle_pending_send")).toEqual([{ signature: SIGNATURE }, { signature: SIGNATURE }, { signature: SIGNATURE }]);
  });

  it("reads the list again on a refresh of its scope: a send settled by its own answer meanwhile no longer holds", async () => {
    let held = [minting];
    const bridge = installFakeBridge({ pending_sends_of_wallet: () => held });
    renderWithProviders(<Held walletId="w-1" subject={MINT} />);
    await screen.findByTestId("pending-send");
    held = [];
    act(() => void bridge.emit("pelmor:refresh", { scope: "boxes" }));
    act(() => void bridge.emit("pelmor:refresh", { scope: "mints" }));
    await waitFor(() => expect(screen.queryByTestId("pending-send")).toBeNull());
    expect(bridge.callsOf("pending_sends_of_wallet")).toHaveLength(2);
  });
});
