// A page's own Ctrl shortcut (Ctrl+N "create" on the list pages), next to the window's shortcuts
// of app/hotkeys.ts. "Ctrl" is Ctrl or Meta; Shift and Alt must not be held. The key is ignored
// while the focus is in a form field (an input of any type, a text area, a select) or in an
// editable element, so typing never triggers it; otherwise its default action is suppressed.
//
//   usePageHotkey("n", () => openDialog("create"));
import { useEffect, useLayoutEffect, useRef } from "react";

export function isFormFieldTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) {
    return true;
  }
  return target.isContentEditable || target.closest("[contenteditable]:not([contenteditable='false'])") !== null;
}

/** The parts of a key press that shortcuts look at. */
export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  target: EventTarget | null;
}

/** Whether a key press is Ctrl+`key` for a page shortcut. */
export function isPageHotkey(e: KeyLike, key: string): boolean {
  if (!(e.ctrlKey || e.metaKey) || e.shiftKey || e.altKey) return false;
  if (e.key.toLowerCase() !== key.toLowerCase()) return false;
  return !isFormFieldTarget(e.target);
}

export function usePageHotkey(key: string, action: () => void): void {
  const latest = useRef(action);
  useLayoutEffect(() => {
    latest.current = action;
  });
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!isPageHotkey(e, key)) return;
      e.preventDefault();
      latest.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [key]);
}
