import { useEffect, useRef } from "react";
import { isWindowBusy } from "../lib/busyWindow";
import { hotkeyAction, leavesPage, type HotkeyAction } from "./hotkeys";

/**
 * Binds the window's shortcuts; `run` receives each matched action. While a busy overlay is up,
 * the actions that leave the page are swallowed: the operation under it keeps its page.
 */
export function useAppHotkeys(run: (action: HotkeyAction) => void): void {
  const latest = useRef(run);
  useEffect(() => {
    latest.current = run;
  });
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const action = hotkeyAction(e);
      if (!action) return;
      e.preventDefault();
      if (leavesPage(action) && isWindowBusy()) return;
      latest.current(action);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}
