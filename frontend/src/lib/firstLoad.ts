// A page's first load as work that waits for a quiet window sees it (`firstLoadUnderWay`): under
// way from the page's mount until the page says it ended, or the page is left.
import { useCallback, useEffect, useRef } from "react";
import { firstLoadUnderWay } from "./quietThread";

/** Marks the page's first load as under way from its mount; answers the (stable) function that ends it. */
export function useFirstLoad(): () => void {
  const end = useRef<() => void>(() => {});
  useEffect(() => {
    const ended = firstLoadUnderWay();
    end.current = ended;
    return ended;
  }, []);
  return useCallback(() => end.current(), []);
}
