import { syncAllAccounts } from "../api/accounts";
import { syncAllSolBalances } from "../api/wallets";
import { errorText } from "./errors";
import { notifyError, notifySuccess } from "./notify";

export const SyncScope = {
  WALLET: "wallet",
  ACCOUNT: "account",
  ALL: "all",
} as const;

export type SyncResult = { ok: true } | { ok: false; errors: string[] };

export type Translate = (key: string, options: { defaultValue: string }) => string;

export interface FullSyncOptions {
  /** One of `SyncScope`; any other starts nothing. */
  scope?: string;
  t?: Translate;
  silent?: boolean;
}

/** Brings SOL balances and/or token accounts up to date. Never rejects. */
export async function runFullSync({
  scope = SyncScope.ALL,
  t,
  silent = false,
}: FullSyncOptions = {}): Promise<SyncResult> {
  const started: Promise<unknown>[] = [];
  if (scope === SyncScope.WALLET || scope === SyncScope.ALL) {
    started.push(syncAllSolBalances());
  }
  if (scope === SyncScope.ACCOUNT || scope === SyncScope.ALL) {
    started.push(syncAllAccounts());
  }
  if (started.length === 0) return { ok: true };

  const settled = await Promise.allSettled(started);
  const errors = settled.flatMap((s) => (s.status === "rejected" ? [errorText(s.reason)] : []));
  const text = (key: string, fallback: string) => (t ? t(key, { defaultValue: fallback }) : fallback);

  if (errors.length === 0) {
    if (!silent) notifySuccess(undefined, text("notifications.syncOk", "Sync completed"));
    return { ok: true };
  }
  if (!silent) {
    notifyError(undefined, `${text("notifications.syncError", "Sync failed")}: ${errors.join(" | ")}`);
  }
  return { ok: false, errors };
}
