import { fireEvent, render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { isPageHotkey, usePageHotkey, type KeyLike } from "./pageHotkey";

function element(html: string): HTMLElement {
  const holder = document.createElement("div");
  holder.innerHTML = html;
  document.body.appendChild(holder);
  return holder.querySelector("[data-target]") as HTMLElement;
}

const press = (target: EventTarget | null, mods: Partial<KeyLike> = {}): KeyLike => ({
  key: "n",
  ctrlKey: true,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  target,
  ...mods,
});

describe("isPageHotkey", () => {
  it.each([
    ["Ctrl+N on the page", press(document.body), true],
    ["Meta+N", press(document.body, { ctrlKey: false, metaKey: true }), true],
    ["Ctrl+Shift+N", press(document.body, { shiftKey: true, key: "N" }), false],
    ["Ctrl+Alt+N", press(document.body, { altKey: true }), false],
    ["N alone", press(document.body, { ctrlKey: false }), false],
    ["another key", press(document.body, { key: "m" }), false],
    ["on a button", press(element("<button data-target>b</button>")), true],
    ["in a text field", press(element("<input data-target>")), false],
    ["on a radio", press(element("<input type=radio data-target>")), false],
    ["in a text area", press(element("<textarea data-target></textarea>")), false],
    ["in a select", press(element("<select data-target></select>")), false],
    ["in an editable element", press(element("<div contenteditable='true'><span data-target>x</span></div>")), false],
    ["in an element made not editable", press(element("<div contenteditable='false'><span data-target>x</span></div>")), true],
  ])("%s", (_name, e, want) => {
    expect(isPageHotkey(e, "n")).toBe(want);
  });
});

function Page({ onNew }: { onNew: () => void }) {
  usePageHotkey("n", onNew);
  return <input aria-label="field" />;
}

describe("usePageHotkey", () => {
  it("runs the action and suppresses the key's default, while mounted only", () => {
    const onNew = vi.fn();
    const { getByLabelText, unmount } = render(<Page onNew={onNew} />);
    const event = new KeyboardEvent("keydown", { key: "n", ctrlKey: true, bubbles: true, cancelable: true });
    window.dispatchEvent(event);
    expect(onNew).toHaveBeenCalledTimes(1);
    expect(event.defaultPrevented).toBe(true);
    fireEvent.keyDown(getByLabelText("field"), { key: "n", ctrlKey: true });
    expect(onNew).toHaveBeenCalledTimes(1);
    unmount();
    fireEvent.keyDown(window, { key: "n", ctrlKey: true });
    expect(onNew).toHaveBeenCalledTimes(1);
  });
});
