import { useCallback, useEffect, useState } from "react";
import { getSolBalance } from "../api/wallets";
import { sessionChanges } from "../session/SessionProvider";
import { RefreshScope, useRefreshListener } from "./refresh";
import { useStaleGuard } from "./staleGuard";

// The last balance read of each key in this page session, so that a page shown again has a figure
// before its own read answers, and keeps it, marked as not current, when that read fails. A new
// session (another database) starts with none.
const lastKnown = new Map<string, number>();
let knownInSession = sessionChanges();

function known(): Map<string, number> {
  if (knownInSession !== sessionChanges()) {
    lastKnown.clear();
    knownInSession = sessionChanges();
  }
  return lastKnown;
}

/** The last balance of `pubkey` read in this page session, or null. */
export function lastKnownSolBalance(pubkey: string | null): number | null {
  return pubkey === null ? null : (known().get(pubkey) ?? null);
}

export interface SolBalance {
  /**
   * The last balance read: null for no key, and while none was read yet in this page session
   * (a key read before, on this page or another, starts with that figure).
   */
  balance: number | null;
  /**
   * Why the last read failed, or null after a success: the balance shown (or its absence) is
   * then not current.
   */
  failure: unknown;
  /** Reads again; what is shown stays until the answer. */
  reread: () => void;
}

/**
 * The SOL balance of a key, read when the key changes, starting from the last one known. `reread`
 * asks again and keeps what is shown until the answer; a failure keeps the last balance and says
 * why it is no longer current. A
 * refresh broadcast of the wallets (or of everything) rereads too. An answer for an earlier key,
 * or from before a later read, is never shown.
 */
export function useSolBalance(pubkey: string | null): SolBalance {
  const [balance, setBalance] = useState<number | null>(() => lastKnownSolBalance(pubkey));
  const [failure, setFailure] = useState<unknown>(null);
  const answers = useStaleGuard(pubkey);

  const read = useCallback(() => {
    if (pubkey === null) return;
    const isCurrent = answers.begin();
    getSolBalance(pubkey).then(
      (sol) => {
        if (!isCurrent()) return;
        known().set(pubkey, sol);
        setBalance(sol);
        setFailure(null);
      },
      // A rejection without a reason still marks the balance as not current.
      (e: unknown) => isCurrent() && setFailure(e ?? new Error("")),
    );
  }, [pubkey, answers]);

  useEffect(() => {
    setBalance(lastKnownSolBalance(pubkey));
    setFailure(null);
    read();
  }, [pubkey, read]);

  useRefreshListener(RefreshScope.WALLETS, read, pubkey !== null);
  return { balance, failure, reread: read };
}
