import { isFormFieldTarget, type KeyLike } from "../lib/pageHotkey";
import { PAGE_ROWS } from "../lib/pages";

export type { KeyLike };

// The main menu's button, which the menu hotkey focuses and opens.
export const MENU_BUTTON_ID = "main-nav-menu-button";

export type HotkeyAction =
  | { kind: "menu" }
  | { kind: "go"; path: string }
  | { kind: "refresh" }
  | { kind: "toggleScheme" }
  | { kind: "settings" }
  | { kind: "back" }
  | { kind: "forward" };

// The pages' shortcuts are theirs in the page table.
const PLAIN: Record<string, HotkeyAction> = {
  k: { kind: "menu" },
  ...Object.fromEntries(PAGE_ROWS.flatMap(([, row]) => (row.shortcut ? [[row.shortcut, { kind: "go", path: row.to() }]] : []))),
  d: { kind: "toggleScheme" },
  ",": { kind: "settings" },
  "[": { kind: "back" },
  "]": { kind: "forward" },
};

const WITH_SHIFT: Record<string, HotkeyAction> = {
  r: { kind: "refresh" },
};

const NOT_TYPING = new Set(["button", "checkbox", "radio", "submit", "reset", "range", "color", "file", "image"]);

// Unlike a page's own shortcut, a window shortcut still works from a button-like input.
function isTyping(target: EventTarget | null): boolean {
  if (target instanceof HTMLInputElement && NOT_TYPING.has(target.type)) return false;
  return isFormFieldTarget(target);
}

/** Whether the action takes the user away from the page shown (the menu only offers other pages). */
export function leavesPage(action: HotkeyAction): boolean {
  return action.kind === "go" || action.kind === "back" || action.kind === "forward" || action.kind === "menu";
}

/** The action of a key press, or null. "Ctrl" is Ctrl or Meta; Shift only where named; never Alt. */
export function hotkeyAction(e: KeyLike): HotkeyAction | null {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return null;
  if (isTyping(e.target)) return null;
  const key = e.key.toLowerCase();
  return (e.shiftKey ? WITH_SHIFT[key] : PLAIN[key]) ?? null;
}
