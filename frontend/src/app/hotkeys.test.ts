import { describe, expect, it } from "vitest";
import { hotkeyAction, type KeyLike } from "./hotkeys";
import { parseZoomIndex, scopeFromPath, ZOOM_OPTIONS } from "./routes";

const press = (key: string, mods: Partial<KeyLike> = {}, target: EventTarget | null = document.body): KeyLike => ({
  key,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  target,
  ...mods,
});

describe("hotkeyAction", () => {
  it.each([
    ["k", {}, { kind: "menu" }],
    ["h", {}, { kind: "go", path: "/" }],
    ["b", {}, { kind: "go", path: "/boxes" }],
    ["m", {}, { kind: "go", path: "/mints" }],
    ["t", {}, { kind: "go", path: "/transfer" }],
    ["r", {}, { kind: "go", path: "/recover-seed" }],
    ["x", {}, { kind: "go", path: "/reports/transactions/ag" }],
    ["g", {}, { kind: "go", path: "/topology" }],
    ["R", { shiftKey: true }, { kind: "refresh" }],
    ["d", {}, { kind: "toggleScheme" }],
    [",", {}, { kind: "settings" }],
    ["[", {}, { kind: "back" }],
    ["]", {}, { kind: "forward" }],
    ["b", { ctrlKey: false, metaKey: true }, { kind: "go", path: "/boxes" }],
  ])("Ctrl+%s %j", (key, mods, want) => {
    expect(hotkeyAction(press(key, { ctrlKey: true, ...mods }))).toEqual(want);
  });

  it.each([
    ["without Ctrl", press("b")],
    ["with Alt", press("b", { ctrlKey: true, altKey: true })],
    ["with Shift where none is named", press("B", { ctrlKey: true, shiftKey: true })],
    ["an unbound key", press("p", { ctrlKey: true })],
    ["Ctrl+Shift+X", press("X", { ctrlKey: true, shiftKey: true })],
  ])("ignores a press %s", (_name, e) => {
    expect(hotkeyAction(e)).toBeNull();
  });

  it("is ignored while typing, not on buttons and checkboxes", () => {
    const text = document.createElement("input");
    const password = Object.assign(document.createElement("input"), { type: "password" });
    const area = document.createElement("textarea");
    const select = document.createElement("select");
    const box = Object.assign(document.createElement("input"), { type: "checkbox" });
    const button = document.createElement("button");
    for (const t of [text, password, area, select]) expect(hotkeyAction(press("r", { ctrlKey: true }, t))).toBeNull();
    for (const t of [box, button]) expect(hotkeyAction(press("r", { ctrlKey: true }, t))).not.toBeNull();
  });
});

describe("scopeFromPath", () => {
  it.each([
    ["/mints", "mints"],
    ["/boxes", "boxes"],
    ["/boxes/b1/wallets", "wallets"],
    ["/boxes/b1/wallets/w1/accounts", "accounts"],
    ["/transfer", "all"],
    ["/topology", "all"],
    ["/", "all"],
  ])("%s is %s", (path, want) => {
    expect(scopeFromPath(path)).toBe(want);
  });
});

describe("zoom", () => {
  it("offers eleven levels and accepts only their indices", () => {
    expect(ZOOM_OPTIONS.map((o) => o.label)).toEqual(["50%", "60%", "75%", "90%", "100%", "110%", "120%", "140%", "160%", "180%", "200%"]);
    expect([null, undefined, "", "x", "-1", "11", "1.5", "0", "10"].map(parseZoomIndex)).toEqual([
      null, null, null, null, null, null, null, 0, 10,
    ]);
  });
});
