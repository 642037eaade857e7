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

/**
 * Where a notice's texts are: in namespace `ns` under `key`, its title, message, check, checkFailed,
 * and the notices of what the chain answered: `finalized` (the key of a finalized one's texts),
 * "dropped" and "stillPending", each with a title and a message. `values` fill the texts.
 */
export interface PendingNoticeTexts {
  ns: "str" | "err";
  key: string;
  finalized: string;
  values: Record<string, string>;
}

export interface PendingNoticeProps {
  texts: PendingNoticeTexts;
  signature: string;
  /** Asks the chain; a failure is reported under the checkFailed text. */
  settle: () => Promise<PendingSettlement | SendSettlement>;
  /** Runs after each answer, a failed one too (the list is read again there). */
  onSettled: () => Promise<void>;
  testId: string;
}

/** The notice of one unsettled send with the button that asks the chain about it. */
export function PendingNotice({ texts, signature, settle, onSettled, testId }: PendingNoticeProps) {
  const { t } = useTranslation(texts.ns);
  const { key, values } = texts;
  const check = useAction();
  const told = (outcome: string) => ({ title: t(`${key}.${outcome}.title`), message: t(`${key}.${outcome}.message`, values) });
  const run = () =>
    void check.run(async () => {
      try {
        const outcome = await settle();
        if (outcome === "logged" || outcome === "landed") notify({ color: "violet", ...told(texts.finalized) });
        else if (outcome === "dropped") notify({ color: "orange", ...told("dropped") });
        else notify({ color: "yellow", ...told("stillPending") });
      } catch (e) {
        reportError(t(`${key}.checkFailed`), e);
      }
      await onSettled();
    });
  return (
    // Compact, so that a drawer or tab still fits a 1280 x 720 window with it above its button.
    <Alert color="yellow" p="xs" title={t(`${key}.title`)} data-testid={testId}>
      <Text size="xs" style={WRAP_ANYWHERE}>
        {t(`${key}.message`, { ...values, signature })}
      </Text>
      <Button mt={4} size="compact-xs" variant="light" color="yellow" onClick={run} loading={check.running}>
        {t(`${key}.check`)}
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
  return (
    <PendingNotice
      texts={{ ns: "err", key: "pendingSend", finalized: "landed", values: { what: sendDescription(send, t) } }}
      signature={send.signature}
      settle={() => settlePendingSend(send.signature)}
      onSettled={held.reread}
      testId="pending-send"
    />
  );
}
