import { useEffect, useRef } from "react";
import { hotkeyAction, type HotkeyAction } from "./hotkeys";

/** Binds the window's shortcuts; `run` receives each matched action. */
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
      latest.current(action);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}
