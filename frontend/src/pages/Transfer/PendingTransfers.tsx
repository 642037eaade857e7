// The transfers of a payer whose outcome is not known yet. A transfer that may still land is never
// followed by another from the same payer: the user who sends again after "outcome unknown" pays
// twice when both land. The page names the pending transfer (its amount and signature), keeps
// Transfer locked for that payer, and settles it on demand: logged once the chain finalized it,
// or dropped once its blockhash expired without it, after which the payer may send again.
import { Alert, Button, Text } from "@mantine/core";
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { pendingTransfersFrom, settlePendingTransfer } from "../../api/transactions";
import { isRepeatedClick, useAction } from "../../lib/action";
import { reportError } from "../../lib/errorLog";
import { formatFullAmount } from "../../lib/format";
import { notify } from "../../lib/notify";
import { useStaleGuard } from "../../lib/staleGuard";
import type { PendingTransfer } from "../../shell/commands";

const WRAP_ANYWHERE = { overflowWrap: "anywhere" } as const;

export interface PendingTransfers {
  /** The payer's unsettled transfers; empty for no payer and until the first reading. */
  pending: PendingTransfer[];
  /** Reads them again (after a send whose outcome may be unknown). */
  reread: () => Promise<void>;
}

/** The unsettled transfers from `publicKey`, read when it changes and on `reread`. */
export function usePendingTransfers(publicKey: string | null): PendingTransfers {
  const [pending, setPending] = useState<PendingTransfer[]>([]);
  const answers = useStaleGuard(publicKey);
  const reread = useCallback(async () => {
    if (publicKey === null) {
      setPending([]);
      return;
    }
    const isCurrent = answers.begin();
    try {
      const rows = await pendingTransfersFrom(publicKey);
      if (isCurrent()) setPending(rows);
    } catch (e) {
      // Without the list nothing is known to be pending; the send's own answer still tells.
      if (isCurrent()) setPending([]);
      console.warn("pending transfers not read:", e);
    }
  }, [publicKey, answers]);
  useEffect(() => {
    setPending([]);
    void reread();
  }, [reread]);
  return { pending, reread };
}

/** The amount of a pending transfer as the page writes it, with its symbol. */
export function pendingAmount(transfer: PendingTransfer): string {
  return `${formatFullAmount(transfer.amount, transfer.token_decimals)} ${transfer.symbol}`;
}

/**
 * The notice of the payer's first unsettled transfer, with the button that asks the chain about
 * it; `onSettled` runs after each answer (the list is read again there).
 */
export function PendingTransferNotice({ transfer, onSettled }: { transfer: PendingTransfer; onSettled: () => Promise<void> }) {
  const { t } = useTranslation("str");
  const check = useAction();
  const settle = () =>
    void check.run(async () => {
      try {
        const outcome = await settlePendingTransfer(transfer.signature);
        const amount = pendingAmount(transfer);
        if (outcome === "logged") notify({ color: "violet", title: t("pending.logged.title"), message: t("pending.logged.message", { amount }) });
        else if (outcome === "dropped") notify({ color: "orange", title: t("pending.dropped.title"), message: t("pending.dropped.message", { amount }) });
        else notify({ color: "yellow", title: t("pending.stillPending.title"), message: t("pending.stillPending.message") });
      } catch (e) {
        reportError(t("pending.checkFailed"), e);
      }
      await onSettled();
    });
  return (
    // Compact, so that the tab still fits a 1280 x 720 window with it above Transfer.
    <Alert color="yellow" p="xs" title={t("pending.title")} data-testid="pending-transfer">
      <Text size="xs" style={WRAP_ANYWHERE}>
        {t("pending.message", { amount: pendingAmount(transfer), signature: transfer.signature })}
      </Text>
      <Button mt={4} size="compact-xs" variant="light" color="yellow" onClick={settle} loading={check.running}>
        {t("pending.check")}
      </Button>
    </Alert>
  );
}

/**
 * A tab's Transfer button: held while the action runs and while the payer's transfer may still
 * land, with that transfer's notice above it; the repeated click of a double click presses nothing.
 */
export function TransferButton({ pending, label, busy, onTransfer }: { pending: PendingTransfers; label: string; busy: boolean; onTransfer: () => void }) {
  const first = pending.pending[0] ?? null;
  return (
    <>
      {first !== null && <PendingTransferNotice transfer={first} onSettled={pending.reread} />}
      <Button fullWidth onClick={(event) => !isRepeatedClick(event) && onTransfer()} disabled={busy || first !== null}>
        {label}
      </Button>
    </>
  );
}
