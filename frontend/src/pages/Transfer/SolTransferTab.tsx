import { Divider, Group, Select, Stack, Text, TextInput, Textarea } from "@mantine/core";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { getSolToUsdcQuote, transferSolToSol } from "../../api/transfers";
import { listWalletsWithBox, listWalletsWithSecret } from "../../api/wallets";
import { AmountInput } from "../../components/AmountInput/AmountInput";
import { BusyOverlay } from "../../components/BusyOverlay/BusyOverlay";
import { useChainAction } from "../../lib/action";
import type { Message } from "../../lib/amountFaults";
import { notifyFailure } from "../../lib/errorLog";
import { formatCutAmount, formatNumber } from "../../lib/format";
import { notifySuccess } from "../../lib/notify";
import { checkTypedAmount, decimalSeparator, solToLamports } from "../../lib/rawAmount";
import { useSolBalance } from "../../lib/solBalance";
import { useStaleGuard } from "../../lib/staleGuard";
import { SyncScope, runFullSync } from "../../lib/sync";
import type { WalletWithBox } from "../../shell/commands";
import { TransferButton, usePendingTransfers } from "./PendingTransfers";
import { BalanceLine, Panel, ReceiverInputs, showFailure, TransferColumns, useReceiver, walletOptions } from "./transferParts";
import {
  checkSolTransfer,
  isSolanaAddress,
  LAMPORTS_PER_SOL,
  SOL_DECIMALS,
  solAmountWhileTyping,
  solPreview,
  solReceiverWhileTyping,
  lamportsInSol,
} from "./transferChecks";

/** A fixed rate: the estimate in euro is only a rough guide beside the quote in USDC. */
export const EUR_PER_USDC = 0.93;

const twoDecimals = (n: number | null) => (n === null ? "–" : formatNumber(n, { minFractionDigits: 2, maxFractionDigits: 2, trimZeros: false }));
// Cut at six digits, never rounded up: the figure shown is never more than the wallet holds.
const solText = (n: number | null) => (n === null ? "–" : `${formatCutAmount(Math.round(n * LAMPORTS_PER_SOL), SOL_DECIMALS, 6)} SOL`);

/** The amount in SOL to send, as typed; null while it cannot be sent as typed. */
const solOf = (text: string) => {
  const typed = checkTypedAmount(text, SOL_DECIMALS, { sent: "amount" });
  return typed.ok ? typed.value : null;
};

/** The USDC value of the amount, asked for every change; an answer for an earlier amount is dropped. */
function useUsdcEstimate(amount: string): number | null {
  const [usdc, setUsdc] = useState<number | null>(null);
  const answers = useStaleGuard(amount);
  useEffect(() => {
    const sol = solOf(amount);
    if (sol === null) {
      setUsdc(null);
      return;
    }
    const lamports = Number.isFinite(sol) && sol > 0 ? solToLamports(sol) : null;
    const isCurrent = answers.begin();
    void getSolToUsdcQuote(lamports).then((answer) => isCurrent() && setUsdc(answer));
  }, [amount, answers]);
  return usdc;
}

/** Wallets with keys (payers, senders) and all wallets (receivers), read again for another sender. */
export function useWalletLists(senderWalletId: string | null) {
  const [payers, setPayers] = useState<WalletWithBox[]>([]);
  const [receivers, setReceivers] = useState<WalletWithBox[]>([]);
  const answers = useStaleGuard(senderWalletId);
  useEffect(() => {
    const isCurrent = answers.begin();
    listWalletsWithSecret().then(
      (rows) => isCurrent() && setPayers(rows),
      () => isCurrent() && setPayers([]),
    );
    listWalletsWithBox().then(
      (rows) => isCurrent() && setReceivers(rows),
      () => isCurrent() && setReceivers([]),
    );
  }, [senderWalletId, answers]);
  return { payers, receivers };
}

/**
 * What the typed amount will do before it is sent: the provider fee comes out of the amount, the
 * recipient gets the rest, and the payer pays the network's fee on top.
 */
function SolPreviewLines({ amount }: { amount: string }) {
  const { t } = useTranslation("str");
  const preview = solPreview(amount);
  const line = (key: string, lamports: bigint | undefined) => (
    <Text size="xs" c="dimmed">
      {t(key)}: {lamports === undefined ? "–" : `${lamportsInSol(lamports)} SOL`}
    </Text>
  );
  return (
    <Stack gap={0} data-testid="sol-preview">
      {line("preview.received", preview?.received)}
      {line("preview.providerFee", preview?.providerFee)}
      {line("preview.networkFee", preview?.networkFee)}
    </Stack>
  );
}

export function SolTransferTab({ senderWalletId }: { senderWalletId: string | null }) {
  const { t, i18n } = useTranslation("str");
  const [payerId, setPayerId] = useState<string | null>(null);
  // Written as the page writes numbers, so that it reads back.
  const [amount, setAmount] = useState(() => `0${decimalSeparator(i18n.language)}1`);
  const [note, setNote] = useState("");
  const [amountError, setAmountError] = useState<Message | null>(null);
  const { payers, receivers } = useWalletLists(senderWalletId);
  useEffect(() => {
    if (senderWalletId !== null && payers.some((w) => w.id === senderWalletId)) setPayerId(senderWalletId);
  }, [payers, senderWalletId]);
  // The overlay goes after 30 s so the user can move on; the inputs stay locked until the answer.
  const { busy, overlay, run } = useChainAction({
    stillProcessing: { title: t("notifications.stillProcessing.title"), message: t("notifications.stillProcessing.message"), overlay: "lifted" },
  });

  const payer = payers.find((w) => w.id === payerId) ?? null;
  const payerKey = payer?.public_key ?? null;
  const receiver = useReceiver(receivers, (text) => solReceiverWhileTyping(text, payerKey));
  const receiverKey = isSolanaAddress(receiver.address) ? receiver.address.trim() : null;
  const payerBalance = useSolBalance(payerKey);
  const pending = usePendingTransfers(payerKey);
  // No second transfer from a payer while one of its transfers may still land.
  const blocked = pending.pending.length > 0;
  const receiverBalance = useSolBalance(receiverKey);
  const usdc = useUsdcEstimate(amount);
  const euro = usdc === null ? null : usdc * EUR_PER_USDC;

  const typeAmount = (text: string) => {
    setAmount(text);
    setAmountError(solAmountWhileTyping(text, payerBalance.balance));
  };

  const transfer = () => {
    receiver.setErrorKey(null);
    setAmountError(null);
    if (blocked) return;
    const failure = checkSolTransfer({ payerPublicKey: payerKey, receiver: receiver.address, amount, payerBalance: payerBalance.balance });
    if (failure !== null) {
      showFailure(failure, t, receiver.setErrorKey, setAmountError);
      return;
    }
    const senderWalletId = payer!.id;
    void run(
      async ({ sessionEnded }) => {
        const signature = await transferSolToSol({ senderWalletId, recipientPubkey: receiver.address.trim(), amountSol: solOf(amount)!, note });
        notifySuccess(t("notifications.completed.title"), t("notifications.completed.message", { signature }));
        // After a logout there is no database to bring up to date.
        if (sessionEnded()) return;
        await runFullSync({ scope: SyncScope.WALLET, t });
        payerBalance.reread();
        if (receiverKey !== null) receiverBalance.reread();
      },
      (e) => notifyFailure(t("notifications.failed.title"), e),
    ).then(pending.reread);
  };

  const balance = (label: string, read: typeof payerBalance, testId: string) => (
    <BalanceLine label={label} text={solText(read.balance)} failure={read.failure} notCurrent={t("balanceNotCurrent")} testId={testId} />
  );

  return (
    <>
      <TransferColumns
        parties={
          <>
            <Panel title={t("sections.payer")}>
              <Select
                label={t("fields.selectWallet")}
                placeholder={t("fields.selectWallet")}
                data={walletOptions(payers)}
                value={payerId}
                onChange={setPayerId}
                disabled={busy}
                aria-label={t("sections.payer")}
              />
              <TextInput label={t("fields.publicKey")} value={payerKey ?? ""} readOnly disabled={busy} />
              {balance(t("fields.balanceLabel"), payerBalance, "payer-balance")}
            </Panel>
            <Panel title={t("sections.receiver")}>
              <ReceiverInputs receiver={receiver} receivers={receivers} t={t} disabled={busy} choiceName={t("sections.receiver")} />
              {balance(t("fields.balanceLabel"), receiverBalance, "receiver-balance")}
            </Panel>
          </>
        }
        amount={
          <Panel title={t("sections.amount")}>
            <AmountInput
              label={t("fields.amountLabel")}
              value={amount}
              onChange={typeAmount}
              min={0.1}
              step={0.1}
              error={amountError && t(amountError.key, amountError.values)}
              disabled={busy}
            />
            <SolPreviewLines amount={amount} />
            <Textarea label={t("fields.note")} value={note} onChange={(e) => setNote(e.currentTarget.value)} autosize minRows={2} maxRows={4} disabled={busy} />
            <Divider />
            <Group justify="space-between" data-testid="estimate">
              <Text size="sm">≈ {twoDecimals(usdc)} USDC</Text>
              <Text size="sm">≈ {twoDecimals(euro)} €</Text>
            </Group>
            <TransferButton pending={pending} label={t("buttons.transfer")} busy={busy} onTransfer={transfer} />
          </Panel>
        }
      />
      <BusyOverlay visible={overlay} label={t("buttons.transfer")} />
    </>
  );
}
