// Waits for a pause in the user's input before work that holds the page's thread for a moment
// (making a WebGL context, compiling shaders), so that the work never lands between two
// keystrokes.

export const QUIET_MS = 600;

const INPUT_EVENTS = ["keydown", "pointerdown", "input"] as const;

/** Calls `work` once no input has come for `quietMs`; answers the function that cancels the wait. */
export function whenInputQuiet(work: () => void, quietMs: number = QUIET_MS, target: EventTarget = window): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const stopListening = () => INPUT_EVENTS.forEach((name) => target.removeEventListener(name, restart, true));
  const restart = () => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      stopListening();
      work();
    }, quietMs);
  };
  INPUT_EVENTS.forEach((name) => target.addEventListener(name, restart, { capture: true, passive: true }));
  restart();
  return () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    stopListening();
  };
}
