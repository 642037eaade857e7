import { Button, Divider, NumberInput, Select, Text, TextInput } from "@mantine/core";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { getAccounts } from "../../api/accounts";
import { transferTokens } from "../../api/transfers";
import { BusyOverlay } from "../../components/BusyOverlay/BusyOverlay";
import { errorMessageOf } from "../../lib/errors";
import { formatCompactAmount } from "../../lib/format";
import { notifyError, notifySuccess } from "../../lib/notify";
import { useStaleGuard } from "../../lib/staleGuard";
import type { TokenAccount } from "../../shell/commands";
import { useWalletLists } from "./SolTransferTab";
import { Panel, openTransferError, useTransferRun, walletOptions } from "./transferParts";
import { checkTokenTransfer, parseAmount, tokenReceiverWhileTyping } from "./transferChecks";

/** An account's option: its symbol, or the first six characters of its mint. */
export function accountOption(account: Pick<TokenAccount, "address" | "token_symbol" | "mint">) {
  return { value: account.address, label: account.token_symbol === "" ? account.mint.slice(0, 6) : account.token_symbol };
}

/**
 * The sender's token accounts, read again when the sender or the linked account changes. The
 * linked account is chosen when the sender has it; an account of an earlier sender never stays
 * chosen, and an answer for an earlier sender is dropped.
 */
function useSenderAccounts(senderId: string | null, accountAddress: string | null) {
  const [accounts, setAccounts] = useState<TokenAccount[]>([]);
  const [chosen, setChosen] = useState<string | null>(accountAddress);
  const answers = useStaleGuard(`${senderId}\n${accountAddress}`);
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
  }, [senderId, accountAddress, answers]);
  return { accounts, chosen, setChosen };
}

export function TokenTransferTab({ senderWalletId, accountAddress }: { senderWalletId: string | null; accountAddress: string | null }) {
  const { t } = useTranslation("sttc");
  const [senderId, setSenderId] = useState<string | null>(senderWalletId);
  const [receiverWalletId, setReceiverWalletId] = useState<string | null>(null);
  const [receiver, setReceiver] = useState("");
  const [amount, setAmount] = useState("1");
  const [receiverError, setReceiverError] = useState<string | null>(null);
  const [amountError, setAmountError] = useState<string | null>(null);
  // Read once: the query's sender only seeds the choice here.
  const [listsKey] = useState(senderWalletId);
  const { payers: senders, receivers } = useWalletLists(listsKey);
  const { accounts, chosen, setChosen } = useSenderAccounts(senderId, accountAddress);
  const { busy, overlay, run } = useTransferRun(t("notifications.stillProcessing.title"), t("notifications.stillProcessing.message"));

  const account = accounts.find((a) => a.address === chosen) ?? null;
  // A sender without stored keys (linked from its accounts page) shows its accounts but cannot send.
  const sender = senders.some((w) => w.id === senderId) ? senderId : null;

  const chooseReceiverWallet = (id: string | null) => {
    setReceiverWalletId(id);
    const wallet = receivers.find((w) => w.id === id);
    if (wallet) {
      setReceiver(wallet.public_key);
      setReceiverError(null);
    }
  };

  const typeReceiver = (text: string) => {
    setReceiver(text);
    setReceiverWalletId(null);
    const key = tokenReceiverWhileTyping(text);
    setReceiverError(key && t(key));
  };

  const transfer = () => {
    setReceiverError(null);
    setAmountError(null);
    const failure = checkTokenTransfer({ sender, account, receiver, amount });
    if (failure !== null) {
      if (failure.field === "sender") openTransferError(t("modals.transferErrorTitle"), t(failure.key));
      else if (failure.field === "receiver") setReceiverError(t(failure.key));
      else setAmountError(t(failure.key));
      return;
    }
    const from = account!;
    const input = {
      sender_wallet_id: sender!,
      from_token_account: from.address,
      mint: from.mint,
      symbol: from.token_symbol,
      program: from.program,
      amount_ui: parseAmount(amount),
      decimals: from.decimals,
      recipient_pubkey: receiver.trim(),
    };
    void run(async () => {
      try {
        const signature = await transferTokens(input);
        notifySuccess(t("notifications.completed.title"), t("notifications.completed.message", { signature }));
      } catch (e) {
        notifyError(t("notifications.failed.title"), errorMessageOf(e));
      }
    });
  };

  return (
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
        <Select
          label={t("fields.selectWallet")}
          placeholder={t("fields.selectWallet")}
          data={walletOptions(receivers)}
          value={receiverWalletId}
          onChange={chooseReceiverWallet}
          disabled={busy}
        />
        <TextInput
          label={t("fields.publicKey")}
          placeholder={t("fields.receiverPlaceholder")}
          value={receiver}
          onChange={(e) => typeReceiver(e.currentTarget.value)}
          error={receiverError}
          disabled={busy}
          spellCheck={false}
          autoComplete="off"
        />
      </Panel>
      <Panel title={t("sections.amount")}>
        <NumberInput
          label={t("fields.amountLabel")}
          value={amount}
          onChange={(v) => setAmount(String(v))}
          min={0}
          clampBehavior="none"
          error={amountError}
          disabled={busy}
        />
        <Divider />
        <Button fullWidth onClick={transfer} disabled={busy}>
          {t("buttons.transfer")}
        </Button>
      </Panel>
      <BusyOverlay visible={overlay} label={t("buttons.transfer")} />
    </>
  );
}
