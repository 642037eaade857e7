// The page's only road to the window shell. Every command, plugin and event name the page
// uses is written in this folder, so a rename on the shell side touches nothing else.

export interface PelmorBridge {
  invoke(cmd: string, args?: object): Promise<unknown>;
  /**
   * As `invoke`, with the arguments object already written as JSON text, in pieces that joined
   * are that text; each piece is handed to the shell in a task of its own.
   */
  invokePieces(cmd: string, argsPieces: string[]): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): number;
  unlisten(id: number): void;
  emit(event: string, payload?: unknown): Promise<void> | void;
}

declare global {
  interface Window {
    __PELMOR_BRIDGE__?: PelmorBridge;
  }
}

export const BRIDGE_MISSING =
  "The Pelmor window bridge is not available (window.__PELMOR_BRIDGE__ is not defined)";

function bridge(): PelmorBridge {
  const found = typeof window === "undefined" ? undefined : window.__PELMOR_BRIDGE__;
  if (!found) throw new Error(BRIDGE_MISSING);
  return found;
}

/** Calls the bridge directly; the typed `invoke` of ./commands narrows the answer. */
export async function rawInvoke(cmd: string, args: object = {}): Promise<unknown> {
  return bridge().invoke(cmd, args);
}

/** Calls the bridge with arguments already written as JSON text, in pieces. */
export async function rawInvokePieces(cmd: string, argsPieces: string[]): Promise<unknown> {
  return bridge().invokePieces(cmd, argsPieces);
}

export async function rawListen(
  event: string,
  handler: (payload: unknown) => void,
): Promise<() => void> {
  const b = bridge();
  const id = b.listen(event, handler);
  let done = false;
  return () => {
    if (done) return;
    done = true;
    b.unlisten(id);
  };
}

export async function rawEmit(event: string, payload?: unknown): Promise<void> {
  await bridge().emit(event, payload);
}
