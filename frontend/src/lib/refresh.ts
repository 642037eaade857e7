// The refresh broadcast: after a change a page asks the pages shown (its own included) to reload.
//
//   broadcastRefresh(RefreshScope.MINTS);                 // sender
//   useRefreshListener(RefreshScope.MINTS, reload);       // a page: reloads on "mints" and "all"
import { emit } from "../shell/commands";
import { useShellEvent } from "./events";

export const RefreshScope = {
  ALL: "all",
  MINTS: "mints",
  BOXES: "boxes",
  WALLETS: "wallets",
  ACCOUNTS: "accounts",
  TOPOLOGY: "topology",
} as const;
export type RefreshScopeValue = (typeof RefreshScope)[keyof typeof RefreshScope];

export function broadcastRefresh(scope: RefreshScopeValue = RefreshScope.ALL): void {
  emit("pelmor:refresh", { scope }).catch((e: unknown) => console.error("refresh broadcast failed", e));
}

/**
 * Calls `reload` once for every broadcast of scope "all" or `scope` while the caller is shown (and
 * `enabled`).
 */
export function useRefreshListener(scope: RefreshScopeValue, reload: () => void, enabled = true): void {
  useShellEvent(
    "pelmor:refresh",
    ({ scope: got }) => {
      if (got === RefreshScope.ALL || got === scope) reload();
    },
    enabled,
  );
}
