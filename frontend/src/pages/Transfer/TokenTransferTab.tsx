import { Divider, Select, Text } from "@mantine/core";
import { useEffect, useState } from "react";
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
import { Panel, ReceiverInputs, showFailure, TransferColumns, useReceiver, walletOptions } from "./transferParts";
import { checkTokenTransfer, tokenAmountWhileTyping, tokenReceiverWhileTyping, type TokenAccountAmount } from "./transferChecks";

/** An account's option: its symbol, or the first six characters of its mint. */
export function accountOption(account: Pick<TokenAccount, "address" | "token_symbol" | "mint">) {
  return { value: account.address, label: account.token_symbol === "" ? account.mint.slice(0, 6) : account.token_symbol };
}

/**
 * The sender's token accounts, read again when the sender or the linked account changes, and on a
 * refresh broadcast after the token accounts were read from the chain (with `syncTexts`). The
 * linked account is chosen when the sender has it; an account of an earlier sender never stays
 * chosen, and an answer for an earlier sender or from before a later read is dropped.
 */
function useSenderAccounts(senderId: string | null, accountAddress: string | null, syncTexts: Translate) {
  const [accounts, setAccounts] = useState<TokenAccount[]>([]);
  const [chosen, setChosen] = useState<string | null>(accountAddress);
  const [reads, setReads] = useState(0);
  const answers = useStaleGuard(`${senderId}\n${accountAddress}`);
  useRefreshListener(
    RefreshScope.ACCOUNTS,
    () => void runFullSync({ scope: SyncScope.ACCOUNT, t: syncTexts }).then(() => setReads((n) => n + 1)),
    senderId !== null,
  );
  useEffect(() => {
    if (senderId === null) {
      setAccounts([]);
      setChosen(null);
      return;
    }
    const isCurrent = answers.begin();
    getAccounts(senderId, "all").then(
      (rows) => {
        if (!isCurrent()) return;
        setAccounts(rows);
        const has = (address: string | null) => address !== null && rows.some((a) => a.address === address);
        setChosen((current) => (has(accountAddress) ? accountAddress : has(current) ? current : null));
      },
      () => {
        if (!isCurrent()) return;
        setAccounts([]);
        setChosen(null);
      },
    );
  }, [senderId, accountAddress, answers, reads]);
  return { accounts, chosen, setChosen };
}

export function TokenTransferTab({ senderWalletId, accountAddress }: { senderWalletId: string | null; accountAddress: string | null }) {
  const { t } = useTranslation(["sttc", "lp"]);
  const [senderId, setSenderId] = useState<string | null>(senderWalletId);
  const [amount, setAmount] = useState("1");
  const [amountError, setAmountError] = useState<Message | null>(null);
  // Read once: the query's sender only seeds the choice here.
  const [listsKey] = useState(senderWalletId);
  const { payers: senders, receivers } = useWalletLists(listsKey);
  const { accounts, chosen, setChosen } = useSenderAccounts(senderId, accountAddress, (key, options) =>
    t(key, { ...options, ns: "lp" }),
  );
  const receiver = useReceiver(receivers, tokenReceiverWhileTyping);
  // The overlay goes after 30 s so the user can move on; the inputs stay locked until the answer.
  const { busy, overlay, run } = useChainAction({
    stillProcessing: { title: t("notifications.stillProcessing.title"), message: t("notifications.stillProcessing.message"), overlay: "lifted" },
  });

  const account = accounts.find((a) => a.address === chosen) ?? null;
  // A sender without stored keys (linked from its accounts page) shows its accounts but cannot send.
  const senderWallet = senders.find((w) => w.id === senderId) ?? null;
  const sender = senderWallet?.id ?? null;
  const pending = usePendingTransfers(senderWallet?.public_key ?? null);
  // No second transfer from a wallet while one of its transfers may still land.
  const blocked = pending.pending.length > 0;
  // The token as the account's choice names it, for the words on too many decimals.
  const held: TokenAccountAmount | null = account && { ...account, name: accountOption(account).label };
  // What cannot be read or sent as typed is said at once; the rest when Transfer is pressed.
  const shownError = tokenAmountWhileTyping(amount, held) ?? amountError;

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
                data={accounts.map(accountOption)}
                value={chosen}
                onChange={setChosen}
                disabled={busy || senderId === null}
              />
              {account !== null && (
                <Text size="sm" data-testid="token-balance">
                  {t("fields.balanceLabel")}: {formatCompactAmount(account.raw_balance, account.decimals)}
                </Text>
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
