// The shell events the page follows, with the decoders that narrow their payloads.
import { DecodeError, integer, isRecord, numberOrNull, record, text, type Decoder } from "../decode";

export interface RefreshPayload {
  scope: string;
}

/** A stage text ("starting", "done", "error") or, for some commands, an object. */
export type ProgressPayload = string | Record<string, unknown>;

/** The seed scan's counter, sent before each account index is scanned. */
export interface SeedImportProgress {
  current_acct: number;
  max_accounts: number;
  found_wallets: number;
}

export interface UpdaterProgress {
  downloaded: number;
  contentLength: number | null;
}

export interface Events {
  "pelmor:refresh": RefreshPayload;
  "updater://progress": UpdaterProgress;
  "sol-transfer-progress": ProgressPayload;
  "account-transfer-progress": ProgressPayload;
  "account-freeze-progress": ProgressPayload;
  "account-create-progress": ProgressPayload;
  "mint-create-progress": ProgressPayload;
  "mint-more-progress": ProgressPayload;
  "seed-import-progress": SeedImportProgress;
}

export type EventName = keyof Events;

const progress: Decoder<ProgressPayload> = (v) => {
  if (typeof v === "string" || isRecord(v)) return v;
  throw new DecodeError("expected a stage");
};

export const payloads: { [E in EventName]: Decoder<Events[E]> } = {
  "pelmor:refresh": record<RefreshPayload>({ scope: text }),
  "updater://progress": record<UpdaterProgress>({
    downloaded: (v) => numberOrNull(v) ?? 0,
    contentLength: numberOrNull,
  }),
  "sol-transfer-progress": progress,
  "account-transfer-progress": progress,
  "account-freeze-progress": progress,
  "account-create-progress": progress,
  "mint-create-progress": progress,
  "mint-more-progress": progress,
  "seed-import-progress": record<SeedImportProgress>({
    current_acct: integer,
    max_accounts: integer,
    found_wallets: integer,
  }),
};
