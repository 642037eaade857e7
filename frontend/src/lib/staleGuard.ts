// The stale-answer guard: an answer that arrives for a box or wallet that is no longer selected
// (or after a newer request, or after the element went away) is never shown.
//
//   const guard = useStaleGuard(walletId);       // one guard per kind of request
//   const isCurrent = guard.begin();             // when a request starts
//   const vault = await getWalletVault(walletId);
//   if (isCurrent()) setVault(vault);            // dropped when walletId changed meanwhile
//
// A request is current until the next `begin()`, until the guarded key changes or until the
// element unmounts, whichever comes first.
import { useEffect, useState } from "react";

export class StaleGuard {
  #generation = 0;

  /** Starts a request; the answered function says whether its answer may still be shown. */
  begin(): () => boolean {
    const mine = ++this.#generation;
    return () => mine === this.#generation;
  }

  /** Makes every request begun so far stale. */
  invalidate(): void {
    this.#generation++;
  }
}

export function useStaleGuard(key: unknown): StaleGuard {
  const [guard] = useState(() => new StaleGuard());
  // The cleanup runs before the effects of the next key (and at unmount), so requests begun for
  // the old key are stale before any request for the new one begins.
  useEffect(() => () => guard.invalidate(), [guard, key]);
  return guard;
}
