// The token balances in the graph, read again when a transfer or a mint reports "done": the
// nodes keep their places, only their balances change.
import { useCallback, useEffect, useMemo, useRef, type Dispatch, type SetStateAction } from "react";
import { getAccountsOfEveryWallet } from "../../api/accounts";
import { useAction } from "../../lib/action";
import { nextFrame } from "../../lib/inFrames";
import { useShellEvent } from "../../lib/events";
import type { MintWithSupply, ProgressPayload, TokenAccount } from "../../shell/commands";
import { refreshBalances, type TopologyNode } from "./graph";
import { createDelayedRun } from "./schedule";

/**
 * Follows the "done" stages while `following`, and a little later reads the balances of the
 * wallets of the last load once for the events that came close together; a read that fails
 * leaves the nodes as they are, and the next "done" tries again. Answers the function a load
 * tells its wallets and mints to.
 */
export function useBalanceRefresh(setNodes: Dispatch<SetStateAction<TopologyNode[]>>, following: boolean) {
  const known = useRef<{ walletIds: string[]; mints: MintWithSupply[] }>({ walletIds: [], mints: [] });
  // A read while the last one is still under way would answer the same.
  const { run } = useAction();
  const reread = useCallback(
    () =>
      void run(async () => {
        const { walletIds, mints } = known.current;
        if (walletIds.length === 0) return;
        let byWallet: Record<string, TokenAccount[]>;
        try {
          // One read for every wallet: a request per wallet queued a thousand requests behind each other.
          byWallet = await getAccountsOfEveryWallet(undefined, { between: nextFrame });
        } catch {
          return;
        }
        const accounts = walletIds.flatMap((id) => byWallet[id] ?? []);
        setNodes((current) => refreshBalances(current, accounts, mints));
      }),
    [run, setNodes],
  );
  const timer = useMemo(() => createDelayedRun(reread), [reread]);
  useEffect(() => () => timer.cancel(), [timer]);

  const onDone = (stage: ProgressPayload) => {
    if (stage === "done") timer.schedule();
  };
  useShellEvent("account-transfer-progress", onDone, following);
  useShellEvent("mint-create-progress", onDone, following);
  useShellEvent("mint-more-progress", onDone, following);

  return useCallback((walletIds: string[], mints: MintWithSupply[]) => {
    known.current = { walletIds, mints };
  }, []);
}
