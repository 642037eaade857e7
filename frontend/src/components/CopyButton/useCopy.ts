import { useCallback, useEffect, useRef, useState } from "react";

export const COPIED_MS = 1200;
// The longer feedback of the boxes' and wallets' keys and phrases.
export const COPY_FEEDBACK_MS = 1500;

/**
 * Writes a text to the clipboard and keeps `copied` set for `resetMs`. A refused clipboard
 * makes `copy` reject and leaves `copied` clear; callers decide whether to report it.
 */
export function useCopy(resetMs = COPIED_MS) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const copy = useCallback(
    async (value: string) => {
      await navigator.clipboard.writeText(value);
      setCopied(true);
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(false), resetMs);
    },
    [resetMs],
  );

  const reset = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    setCopied(false);
  }, []);

  return { copied, copy, reset };
}
