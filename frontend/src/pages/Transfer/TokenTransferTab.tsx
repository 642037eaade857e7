import { Divider, Select } from "@mantine/core";
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { getAccounts } from "../../api/accounts";
import { transferTokens } from "../../api/transfers";
import { AmountInput } from "../../components/AmountInput/AmountInput";
import { BusyOverlay } from "../../components/BusyOverlay/BusyOverlay";
import { useChainAction } from "../../lib/action";
import type { Message } from "../../lib/amountFaults";
import { notifyFailure } from "../../lib/errorLog";
import { formatCompactAmount } from "../../lib/format";
import { notifySuccess } from "../../lib/notify";
import { checkTypedAmount } from "../../lib/rawAmount";
import { RefreshScope, useRefreshListener } from "../../lib/refresh";
import { useStaleGuard } from "../../lib/staleGuard";
import { SyncScope, runFullSync, type Translate } from "../../lib/sync";
import type { TokenAccount } from "../../shell/commands";
import { useWalletLists } from "./SolTransferTab";
import { TransferButton, usePendingTransfers } from "./PendingTransfers";
import { BalanceLine, Panel, ReceiverInputs, showFailure, TransferColumns, useReceiver, walletOptions } from "./transferParts";
import { checkTokenTransfer, tokenAmountWhileTyping, tokenReceiverWhileTyping, type TokenAccountAmount } from "./transferChecks";

/** An account's option: its symbol, or the first six characters of its mint. */
export function accountOption(account: Pick<TokenAccount, "address" | "token_symbol" | "mint">) {
  return { value: account.address, label: account.token_symbol === "" ? account.mint.slice(0, 6) : account.token_symbol };
}

/** Accounts the choice lists at once: the first of the sender's, or of those its search finds. */
export const ACCOUNT_CHOICES = 100;

/** The chosen account as last read: `failure` when the read after a transfer failed, `reading` until it comes. */
interface ChosenAccount {
  address: string | null;
  row: TokenAccount | null;
  reading: boolean;
  failure: unknown;
}

/**
 * The sender's token accounts for the account choice, read a window at a time and searched in the
 * back end, so that a sender of tens of thousands of accounts costs what one window costs: the
 * first ACCOUNT_CHOICES of the sender's list, or of those the typed search finds. The chosen
 * account is read on its own: the linked one when the sender has it (an account of an earlier
 * sender never stays chosen), read again with the window when the sender or the linked account
 * changes, after a transfer (`reread`, whose answer is the balance shown: none until then) and on
 * a refresh broadcast after the token accounts were read from the chain (with `syncTexts`). An
 * answer for an earlier sender or from before a later read is dropped.
 */
function useSenderAccounts(senderId: string | null, accountAddress: string | null, syncTexts: Translate) {
  const [options, setOptions] = useState<TokenAccount[]>([]);
  const [search, setSearch] = useState("");
  const [chosen, setChosenState] = useState<ChosenAccount>({ address: accountAddress, row: null, reading: false, failure: null });
  const [reads, setReads] = useState(0);
  // The chosen account's balance before the transfer that asked to read it again.
  const balanceBefore = useRef<number | null>(null);
  const optionAnswers = useStaleGuard(`${senderId}\n${search}`);
  const rowAnswers = useStaleGuard(`${senderId}\n${accountAddress}`);
  useRefreshListener(
    RefreshScope.ACCOUNTS,
    () => void runFullSync({ scope: SyncScope.ACCOUNT, t: syncTexts }).then(() => setReads((n) => n + 1)),
    senderId !== null,
  );
  useEffect(() => {
    if (senderId === null) {
      setOptions([]);
      return;
    }
    const isCurrent = optionAnswers.begin();
    getAccounts(senderId, "all", { offset: 0, limit: ACCOUNT_CHOICES, ...(search === "" ? {} : { search }) }).then(
      (rows) => isCurrent() && setOptions(rows),
      () => isCurrent() && setOptions([]),
    );
  }, [senderId, search, optionAnswers, reads]);

  // The chosen account's row, by its address: the linked one first, then the one chosen.
  const readChosen = useCallback(
    (address: string | null, { keepShown }: { keepShown: boolean }) => {
      if (senderId === null || address === null) {
        rowAnswers.invalidate();
        setChosenState({ address: null, row: null, reading: false, failure: null });
        return;
      }
      const isCurrent = rowAnswers.begin();
      setChosenState((current) => ({ address, row: keepShown && current.address === address ? current.row : null, reading: true, failure: null }));
      const before = balanceBefore.current;
      balanceBefore.current = null;
      getAccounts(senderId, "all", { offset: 0, limit: ACCOUNT_CHOICES, search: address }).then(
        (rows) => {
          if (!isCurrent()) return;
          const row = rows.find((a) => a.address === address) ?? null;
          // The back end re-reads the account after a transfer and keeps its row when that fails:
          // a balance the transfer did not move is the one from before it, not a current one.
          if (row !== null && before !== null && row.raw_balance === before) {
            setChosenState({ address, row, reading: false, failure: new Error("not read again after the transfer") });
            return;
          }
          setChosenState({ address: row === null ? null : address, row, reading: false, failure: null });
        },
        (e: unknown) => {
          if (!isCurrent()) return;
          setChosenState((current) => (keepShown ? { ...current, reading: false, failure: e } : { address: null, row: null, reading: false, failure: null }));
        },
      );
    },
    [senderId, rowAnswers],
  );
  const latest = useRef({ address: chosen.address, readChosen });
  useLayoutEffect(() => {
    latest.current = { address: chosen.address, readChosen };
  });
  useEffect(() => {
    readChosen(accountAddress ?? latest.current.address, { keepShown: false });
  }, [readChosen, accountAddress]);
  // A read again keeps the account chosen, whoever chose it.
  useEffect(() => {
    if (reads > 0) latest.current.readChosen(latest.current.address, { keepShown: true });
  }, [reads]);

  const choose = (address: string | null) => {
    const row = options.find((a) => a.address === address) ?? null;
    rowAnswers.invalidate();
    setChosenState({ address: row === null ? null : address, row, reading: false, failure: null });
  };
  /**
   * After a transfer from the chosen account, whose balance was `before`: its balance is none until
   * read again, and the window is read again.
   */
  const reread = (before: number) => {
    balanceBefore.current = before;
    setChosenState((current) => ({ ...current, reading: true, failure: null }));
    setReads((n) => n + 1);
  };
  return { options, chosen, choose, search, setSearch, reread };
}

export function TokenTransferTab({ senderWalletId, accountAddress }: { senderWalletId: string | null; accountAddress: string | null }) {
  const { t } = useTranslation(["sttc", "lp", "str"]);
  const [senderId, setSenderId] = useState<string | null>(senderWalletId);
  const [amount, setAmount] = useState("1");
  const [amountError, setAmountError] = useState<Message | null>(null);
  // Read once: the query's sender only seeds the choice here.
  const [listsKey] = useState(senderWalletId);
  const { payers: senders, receivers } = useWalletLists(listsKey);
  const { options, chosen, choose, setSearch, reread } = useSenderAccounts(senderId, accountAddress, (key, options) =>
    t(key, { ...options, ns: "lp" }),
  );
  const receiver = useReceiver(receivers, tokenReceiverWhileTyping);
  // The overlay goes after 30 s so the user can move on; the inputs stay locked until the answer.
  const { busy, overlay, run } = useChainAction({
    stillProcessing: { title: t("notifications.stillProcessing.title"), message: t("notifications.stillProcessing.message"), overlay: "lifted" },
  });

  const account = chosen.row;
  // The balance is known while the last read of the account stands: not while it is read again
  // after a transfer, nor once that read failed.
  const balanceKnown = account !== null && !chosen.reading && chosen.failure === null;
  // A sender without stored keys (linked from its accounts page) shows its accounts but cannot send.
  const senderWallet = senders.find((w) => w.id === senderId) ?? null;
  const sender = senderWallet?.id ?? null;
  const pending = usePendingTransfers(senderWallet?.public_key ?? null);
  // No second transfer from a wallet while one of its transfers may still land.
  const blocked = pending.pending.length > 0;
  // The token as the account's choice names it, for the words on too many decimals.
  const held: TokenAccountAmount | null = account && { ...account, name: accountOption(account).label };
  // What cannot be read or sent as typed, and an amount above a known balance, is said at once;
  // the rest when Transfer is pressed.
  const shownError = tokenAmountWhileTyping(amount, held, balanceKnown) ?? amountError;
  const choices = account === null || options.some((a) => a.address === account.address) ? options : [account, ...options];
  const chosenLabel = account === null ? null : accountOption(account).label;

  const transfer = () => {
    receiver.setErrorKey(null);
    setAmountError(null);
    if (blocked) return;
    const failure = checkTokenTransfer({ sender, account: held, receiver: receiver.address, amount });
    if (failure !== null) {
      showFailure(failure, t, receiver.setErrorKey, setAmountError);
      return;
    }
    const from = account!;
    const typed = checkTypedAmount(amount, from.decimals, { sent: "amount" });
    if (!typed.ok) return;
    const input = {
      sender_wallet_id: sender!,
      from_token_account: from.address,
      mint: from.mint,
      symbol: from.token_symbol,
      program: from.program,
      amount_ui: typed.value,
      decimals: from.decimals,
      recipient_pubkey: receiver.address.trim(),
    };
    void run(
      async () => {
        const signature = await transferTokens(input);
        // The balance shown next is the one read after the transfer, never the one before it.
        reread(from.raw_balance);
        notifySuccess(t("notifications.completed.title"), t("notifications.completed.message", { signature }));
      },
      (e) => notifyFailure(t("notifications.failed.title"), e),
    ).then(pending.reread);
  };

  return (
    <>
      <TransferColumns
        parties={
          <>
            <Panel title={t("sections.sender")}>
              <Select
                label={t("fields.wallet")}
                placeholder={t("fields.selectWallet")}
                data={walletOptions(senders)}
                value={sender}
                onChange={setSenderId}
                disabled={busy}
              />
              <Select
                label={t("fields.tokenAccount")}
                placeholder={t("fields.tokenAccountPlaceholder")}
                data={choices.map(accountOption)}
                value={chosen.address}
                onChange={choose}
                searchable
                // The back end searched already: the options are those it found.
                filter={({ options: found }) => found}
                onSearchChange={(text) => setSearch(text === chosenLabel ? "" : text.trim())}
                disabled={busy || senderId === null}
              />
              {account !== null && (
                <BalanceLine
                  label={t("fields.balanceLabel")}
                  text={balanceKnown ? formatCompactAmount(account.raw_balance, account.decimals) : "–"}
                  failure={chosen.failure}
                  notCurrent={t("balanceNotCurrent", { ns: "str" })}
                  testId="token-balance"
                />
              )}
            </Panel>
            <Panel title={t("sections.receiver")}>
              <ReceiverInputs receiver={receiver} receivers={receivers} t={t} disabled={busy} />
            </Panel>
          </>
        }
        amount={
          <Panel title={t("sections.amount")}>
            <AmountInput
              label={t("fields.amountLabel")}
              value={amount}
              onChange={setAmount}
              min={0}
              error={shownError && t(shownError.key, shownError.values)}
              disabled={busy}
            />
            <Divider />
            <TransferButton pending={pending} label={t("buttons.transfer")} busy={busy} onTransfer={transfer} />
          </Panel>
        }
      />
      <BusyOverlay visible={overlay} label={t("buttons.transfer")} />
    </>
  );
}
