// Whether a busy overlay covers the window. The overlay catches the pointer, but the window's
// shortcuts come from the keyboard, and the header stays above the overlay so that Logout and the
// window's buttons are never hidden: the shortcuts and the header's other controls ask here
// first, so an operation under way keeps its page (and the page its answer).
import { useSyncExternalStore } from "react";

let shown = 0;
const listeners = new Set<() => void>();

function changed(by: number): void {
  shown += by;
  for (const listener of listeners) listener();
}

/** Marks the window busy until the answered function is called (once; later calls do nothing). */
export function holdBusyWindow(): () => void {
  changed(1);
  let released = false;
  return () => {
    if (released) return;
    released = true;
    changed(-1);
  };
}

export function isWindowBusy(): boolean {
  return shown > 0;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** `isWindowBusy` for a component, drawn again when it changes. */
export function useWindowBusy(): boolean {
  return useSyncExternalStore(subscribe, isWindowBusy);
}
