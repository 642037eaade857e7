// A stand-in for the window shell's bridge in tests: commands answer from a table of handlers,
// events reach every listener synchronously, and every call is recorded.
import type { PelmorBridge } from "../shell/bridge";

export type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeBridge extends PelmorBridge {
  calls: { cmd: string; args: Record<string, unknown> }[];
  emitted: { event: string; payload: unknown }[];
  handlers: Record<string, Handler>;
  listenerCount(event: string): number;
  callsOf(cmd: string): Record<string, unknown>[];
}

export function installFakeBridge(handlers: Record<string, Handler> = {}): FakeBridge {
  const listeners = new Map<number, { event: string; handler: (p: unknown) => void }>();
  let nextId = 1;
  const fake: FakeBridge = {
    calls: [],
    emitted: [],
    handlers: { ...handlers },
    async invoke(cmd, args) {
      const a = (args ?? {}) as Record<string, unknown>;
      fake.calls.push({ cmd, args: a });
      const h = fake.handlers[cmd];
      if (!h) throw `command ${cmd} not found`;
      return h(a);
    },
    // The shell reads the joined pieces as the arguments object; so does the fake.
    async invokePieces(cmd, argsPieces) {
      return fake.invoke(cmd, JSON.parse(argsPieces.join("")) as Record<string, unknown>);
    },
    listen(event, handler) {
      const id = nextId++;
      listeners.set(id, { event, handler });
      return id;
    },
    unlisten(id) {
      listeners.delete(id);
    },
    emit(event, payload) {
      fake.emitted.push({ event, payload });
      for (const l of [...listeners.values()]) if (l.event === event) l.handler(payload);
    },
    listenerCount(event) {
      return [...listeners.values()].filter((l) => l.event === event).length;
    },
    callsOf(cmd) {
      return fake.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
    },
  };
  window.__PELMOR_BRIDGE__ = fake;
  return fake;
}

export function removeFakeBridge(): void {
  delete window.__PELMOR_BRIDGE__;
}
