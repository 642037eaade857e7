// Whether a busy overlay covers the window. The overlay catches the pointer, but the window's
// shortcuts come from the keyboard: those that leave the page ask here first, so an operation
// under way keeps its page (and the page its answer).
let shown = 0;

/** Marks the window busy until the answered function is called (once; later calls do nothing). */
export function holdBusyWindow(): () => void {
  shown += 1;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    shown -= 1;
  };
}

export function isWindowBusy(): boolean {
  return shown > 0;
}
