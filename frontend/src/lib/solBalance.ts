import { useCallback, useEffect, useState } from "react";
import { getSolBalance } from "../api/wallets";
import { RefreshScope, useRefreshListener } from "./refresh";
import { useStaleGuard } from "./staleGuard";

/**
 * The SOL balance of a key, read when the key changes: null for no key, while reading and after
 * a failure. `reread` asks again and keeps what is shown until the answer, which a failure leaves
 * unchanged; a refresh broadcast of the wallets (or of everything) rereads too. An answer for an
 * earlier key, or from before a later read, is never shown.
 */
export function useSolBalance(pubkey: string | null): { balance: number | null; reread: () => void } {
  const [balance, setBalance] = useState<number | null>(null);
  const answers = useStaleGuard(pubkey);

  const read = useCallback(
    (onFailure: () => void) => {
      if (pubkey === null) return;
      const isCurrent = answers.begin();
      getSolBalance(pubkey).then(
        (sol) => isCurrent() && setBalance(sol),
        () => isCurrent() && onFailure(),
      );
    },
    [pubkey, answers],
  );

  useEffect(() => {
    setBalance(null);
    read(() => setBalance(null));
  }, [read]);

  const reread = useCallback(() => read(() => {}), [read]);
  useRefreshListener(RefreshScope.WALLETS, reread, pubkey !== null);
  return { balance, reread };
}
