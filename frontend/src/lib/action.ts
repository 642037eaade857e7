// One back-end action at a time per dialog or page. While an action waits for its answer the
// buttons that start actions are disabled, and any further start is dropped: a second click, Enter
// or Space on a button that kept the focus, a form submitted again from one of its fields. The
// lock is taken synchronously, so even two key presses handled before the next render start one
// call.
//
//   const action = useAction();
//   <Button loading={action.running} onClick={() => void action.run(() => deleteBox(id))}>
import { useCallback, useRef, useState } from "react";

export interface Action {
  /** True from a start until its work has settled: disable the action buttons with it. */
  running: boolean;
  /** Runs `work` unless an earlier work of this action is still running; then does nothing. */
  run: (work: () => Promise<void>) => Promise<void>;
}

export function useAction(): Action {
  const held = useRef(false);
  const [running, setRunning] = useState(false);
  const run = useCallback(async (work: () => Promise<void>) => {
    if (held.current) return;
    held.current = true;
    setRunning(true);
    try {
      await work();
    } finally {
      held.current = false;
      setRunning(false);
    }
  }, []);
  return { running, run };
}
