import { useCallback, useEffect, useState } from "react";
import { getSolBalance } from "../api/wallets";
import { RefreshScope, useRefreshListener } from "./refresh";
import { useStaleGuard } from "./staleGuard";

export interface SolBalance {
  /** The last balance read: null for no key, while reading and when none was read yet. */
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
 * The SOL balance of a key, read when the key changes. `reread` asks again and keeps what is shown
 * until the answer; a failure keeps the last balance and says why it is no longer current. A
 * refresh broadcast of the wallets (or of everything) rereads too. An answer for an earlier key,
 * or from before a later read, is never shown.
 */
export function useSolBalance(pubkey: string | null): SolBalance {
  const [balance, setBalance] = useState<number | null>(null);
  const [failure, setFailure] = useState<unknown>(null);
  const answers = useStaleGuard(pubkey);

  const read = useCallback(() => {
    if (pubkey === null) return;
    const isCurrent = answers.begin();
    getSolBalance(pubkey).then(
      (sol) => {
        if (!isCurrent()) return;
        setBalance(sol);
        setFailure(null);
      },
      // A rejection without a reason still marks the balance as not current.
      (e: unknown) => isCurrent() && setFailure(e ?? new Error("")),
    );
  }, [pubkey, answers]);

  useEffect(() => {
    setBalance(null);
    setFailure(null);
    read();
  }, [read]);

  useRefreshListener(RefreshScope.WALLETS, read, pubkey !== null);
  return { balance, failure, reread: read };
}
