import { useEffect, useRef } from "react";

/** How long after a drawer form appears its first field takes the focus: the drawer slides in first. */
export const OPENING_FOCUS_DELAY_MS = 100;

/**
 * The ref of a drawer form's first field, which takes the focus shortly after the form appears.
 * Drawer children appear anew at every opening (EntityDrawer), so each opening focuses once.
 */
export function useOpeningFocus<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  useEffect(() => {
    const id = setTimeout(() => ref.current?.focus(), OPENING_FOCUS_DELAY_MS);
    return () => clearTimeout(id);
  }, []);
  return ref;
}
