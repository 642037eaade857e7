// The transfers of a payer whose outcome is not known yet. A transfer that may still land is never
// followed by another from the same payer: the user who sends again after "outcome unknown" pays
// twice when both land. The page names the pending transfer (its amount and signature), keeps
// Transfer locked for that payer, and settles it on demand: logged once the chain finalized it,
// or dropped once its blockhash expired without it, after which the payer may send again.
import { Button } from "@mantine/core";
import { pendingTransfersFrom, settlePendingTransfer } from "../../api/transactions";
import { PendingNotice, usePendingList, type PendingList } from "../../components/PendingSend/PendingSend";
import { isRepeatedClick } from "../../lib/action";
import { formatFullAmount } from "../../lib/format";
import type { PendingTransfer } from "../../shell/commands";

export type PendingTransfers = PendingList<PendingTransfer>;

/** The unsettled transfers from `publicKey`, read when it changes and on `reread`. */
export function usePendingTransfers(publicKey: string | null): PendingTransfers {
  return usePendingList(publicKey, pendingTransfersFrom);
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
  return (
    <PendingNotice
      texts={{ ns: "str", key: "pending", finalized: "logged", values: { amount: pendingAmount(transfer) } }}
      signature={transfer.signature}
      settle={() => settlePendingTransfer(transfer.signature)}
      onSettled={onSettled}
      testId="pending-transfer"
    />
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
