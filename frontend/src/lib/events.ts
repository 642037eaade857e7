// The one way a component follows a shell event.
//
//   useShellEvent("seed-import-progress", (p) => setCounter(p), /*enabled=*/ open);
//
// It subscribes while the component is mounted and `enabled`, hands every payload to the latest
// `handler` (a new handler on each render does not resubscribe), and ends the subscription when
// the component goes away or `event`/`enabled` change, also one that the shell confirms only
// afterwards, so a component never holds two. A null event follows nothing. Payloads of the wrong shape never arrive (the typed
// `listen` of shell/commands drops them).
import { useEffect, useLayoutEffect, useRef } from "react";
import { listen, type EventName, type Events } from "../shell/commands";

export function useShellEvent<E extends EventName>(
  event: E | null,
  handler: (payload: Events[E]) => void,
  enabled = true,
): void {
  const latest = useRef(handler);
  useLayoutEffect(() => {
    latest.current = handler;
  });

  useEffect(() => {
    if (!enabled || event === null) return;
    let alive = true;
    let stop: (() => void) | null = null;
    listen(event, (payload) => {
      if (alive) latest.current(payload);
    }).then(
      (unsubscribe) => {
        if (alive) stop = unsubscribe;
        else unsubscribe();
      },
      (e: unknown) => console.error(`listening to ${event} failed`, e),
    );
    return () => {
      alive = false;
      stop?.();
    };
  }, [event, enabled]);
}
