import { useEffect } from "react";
import { emit, listen } from "../shell/commands";

export const RefreshScope = {
  ALL: "all",
  MINTS: "mints",
  BOXES: "boxes",
  WALLETS: "wallets",
  ACCOUNTS: "accounts",
  TOPOLOGY: "topology",
} as const;
export type RefreshScopeValue = (typeof RefreshScope)[keyof typeof RefreshScope];

/** Asks every page that is shown (the sender's included) to reload. */
export function broadcastRefresh(scope: RefreshScopeValue = RefreshScope.ALL): void {
  emit("pelmor:refresh", { scope }).catch((e: unknown) => console.error("refresh broadcast failed", e));
}

/** Calls `reload` once for every broadcast of scope "all" or `scope` while the caller is shown. */
export function useRefreshListener(scope: RefreshScopeValue, reload: () => void): void {
  useEffect(() => {
    let active = true;
    let stop: (() => void) | null = null;
    listen("pelmor:refresh", ({ scope: got }) => {
      if (active && (got === RefreshScope.ALL || got === scope)) reload();
    }).then(
      (unsubscribe) => {
        // Confirmed after the page left or the inputs changed: end it at once.
        if (active) stop = unsubscribe;
        else unsubscribe();
      },
      (e) => console.error("refresh listener failed", e),
    );
    return () => {
      active = false;
      stop?.();
    };
  }, [scope, reload]);
}
