// Sends whose outcome is not known yet, as the back end keeps them from just before they go out
// until the chain settles them. A send that may still land is never followed by another of the same
// kind from the same signer: the user who presses again after "Outcome unknown" pays twice when
// both land. Every page that sends says so where its button is: it names the unsettled send (what
// it does and its signature), holds the button, and asks the chain about it on demand. The hold
// comes from the back end's records, so it is the same after leaving the page or a restart.
//
//   const held = usePendingSends(walletId, "mint_more", mint.address);
//   <HeldSendNotice held={held} />
//   <Button disabled={held.pending.length > 0} ...>
//   void action.run(...).then(held.reread);   // after a send, whatever its outcome
import { Alert, Button, Text } from "@mantine/core";
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { pendingSendsOfWallet, settlePendingSend } from "../../api/transactions";
import { useAction } from "../../lib/action";
import { reportError } from "../../lib/errorLog";
import { notify } from "../../lib/notify";
import { useRefreshListener, type RefreshScopeValue } from "../../lib/refresh";
import { useStaleGuard } from "../../lib/staleGuard";
import type { PendingSend, PendingSettlement, SendKind, SendSettlement } from "../../shell/commands";
import { sendDescription } from "./sendDescription";

const WRAP_ANYWHERE = { overflowWrap: "anywhere" } as const;

export interface PendingList<T> {
  /** The unsettled sends; empty for no signer and until the first reading. */
  pending: T[];
  /** Reads them again (after a send whose outcome may be unknown, or a settlement). */
  reread: () => Promise<void>;
}

/**
 * The unsettled sends of `key` (a signer), read by `read` when the key changes and on `reread`.
 * A list that cannot be read shows none: the back end refuses the send itself then.
 */
export function usePendingList<T>(key: string | null, read: (key: string) => Promise<T[]>): PendingList<T> {
  const [pending, setPending] = useState<T[]>([]);
  const answers = useStaleGuard(key);
  const reread = useCallback(async () => {
    if (key === null) {
      setPending([]);
      return;
    }
    const isCurrent = answers.begin();
    try {
      const rows = await read(key);
      if (isCurrent()) setPending(rows);
    } catch (e) {
      if (isCurrent()) setPending([]);
      console.warn("pending sends not read:", e);
    }
  }, [key, read, answers]);
  useEffect(() => {
    setPending([]);
    void reread();
  }, [reread]);
  return { pending, reread };
}

/** A notice's title and message. */
export interface NoticeTexts {
  title: string;
  message: string;
}

/** What the page says for each answer of the chain: finalized, dropped (failed or expired), not yet known. */
export interface SettlementTexts {
  finalized: NoticeTexts;
  dropped: NoticeTexts;
  pending: NoticeTexts;
}

export interface PendingNoticeProps {
  title: string;
  /** What was sent and its signature. */
  message: string;
  checkLabel: string;
  /** Asks the chain; a failure is reported under `failedTitle`. */
  settle: () => Promise<PendingSettlement | SendSettlement>;
  told: SettlementTexts;
  failedTitle: string;
  /** Runs after each answer, a failed one too (the list is read again there). */
  onSettled: () => Promise<void>;
  testId: string;
}

/** The notice of one unsettled send with the button that asks the chain about it. */
export function PendingNotice({ title, message, checkLabel, settle, told, failedTitle, onSettled, testId }: PendingNoticeProps) {
  const check = useAction();
  const run = () =>
    void check.run(async () => {
      try {
        const outcome = await settle();
        if (outcome === "logged" || outcome === "landed") notify({ color: "violet", ...told.finalized });
        else if (outcome === "dropped") notify({ color: "orange", ...told.dropped });
        else notify({ color: "yellow", ...told.pending });
      } catch (e) {
        reportError(failedTitle, e);
      }
      await onSettled();
    });
  return (
    // Compact, so that a drawer or tab still fits a 1280 x 720 window with it above its button.
    <Alert color="yellow" p="xs" title={title} data-testid={testId}>
      <Text size="xs" style={WRAP_ANYWHERE}>
        {message}
      </Text>
      <Button mt={4} size="compact-xs" variant="light" color="yellow" onClick={run} loading={check.running}>
        {checkLabel}
      </Button>
    </Alert>
  );
}

/**
 * The wallet's unsettled sends of `kind` (for `subject`, the mint or token account they were for,
 * when the kind is held per subject). Read again on a refresh of `scope`: a send of a page left
 * meanwhile may have been settled by its own answer.
 */
export function usePendingSends(walletId: string | null, kind: SendKind, subject: string | null, scope: RefreshScopeValue): PendingList<PendingSend> {
  const read = useCallback(
    async (walletId: string) =>
      (await pendingSendsOfWallet(walletId)).filter((send) => send.kind === kind && (subject === null || send.subject === subject)),
    [kind, subject],
  );
  const list = usePendingList(walletId, read);
  const { reread } = list;
  useRefreshListener(scope, () => void reread());
  return list;
}

/** The notice of the first unsettled send of `held`, if any. */
export function HeldSendNotice({ held }: { held: PendingList<PendingSend> }) {
  const { t } = useTranslation("err");
  const send = held.pending[0];
  if (send === undefined) return null;
  const what = sendDescription(send, t);
  return (
    <PendingNotice
      title={t("pendingSend.title")}
      message={t("pendingSend.message", { what, signature: send.signature })}
      checkLabel={t("pendingSend.check")}
      settle={() => settlePendingSend(send.signature)}
      told={{
        finalized: { title: t("pendingSend.landed.title"), message: t("pendingSend.landed.message", { what }) },
        dropped: { title: t("pendingSend.dropped.title"), message: t("pendingSend.dropped.message", { what }) },
        pending: { title: t("pendingSend.stillPending.title"), message: t("pendingSend.stillPending.message") },
      }}
      failedTitle={t("pendingSend.checkFailed")}
      onSettled={held.reread}
      testId="pending-send"
    />
  );
}
