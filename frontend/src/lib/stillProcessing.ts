import { useCallback, useEffect, useRef } from "react";
import { notify } from "./notify";

export const STILL_PROCESSING_MS = 30_000;

/**
 * A timer per long chain operation: if the operation has not answered after 30 s a yellow
 * notice says it is still running. `start` answers the function that cancels the timer. Pages
 * get it through their chain action (lib/action), which starts and cancels it around the work.
 */
export function useStillProcessing(delayMs = STILL_PROCESSING_MS) {
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const own = timers.current;
    return () => {
      for (const id of own) clearTimeout(id);
      own.clear();
    };
  }, []);

  return useCallback(
    (title: string, message: string, onFire?: () => void) => {
      const id = setTimeout(() => {
        timers.current.delete(id);
        notify({ color: "yellow", title, message });
        onFire?.();
      }, delayMs);
      timers.current.add(id);
      return () => {
        clearTimeout(id);
        timers.current.delete(id);
      };
    },
    [delayMs],
  );
}
