import i18n from "i18next";
import type { ComponentType } from "react";
import { describe, expect, it, vi } from "vitest";
import { preloadablePage } from "./pagePreload";

const PAGE: ComponentType = () => null;
const MODULE = { Page: PAGE };

describe("preloadablePage", () => {
  it("loads the chunk and the page's texts once, at the quiet moment, and hands a loaded chunk over within the call", async () => {
    i18n.isInitialized = true;
    const texts = vi.spyOn(i18n, "loadNamespaces").mockResolvedValue(undefined);
    try {
      const load = vi.fn(() => Promise.resolve(MODULE));
      const page = preloadablePage(load, (m) => m.Page, ["tg"]);
      const idle: (() => void)[] = [];
      const whenQuiet = (run: () => void) => (idle.push(run), () => {});
      page.preloadWhenIdle(whenQuiet);
      page.preloadWhenIdle(whenQuiet);
      expect(load).not.toHaveBeenCalled();
      idle.forEach((run) => run());
      expect(load).toHaveBeenCalledTimes(1);
      expect(texts).toHaveBeenCalledExactlyOnceWith(["tg"]);
      await vi.waitFor(() => {
        let handed: unknown = null;
        void page.module().then((m) => (handed = m.default));
        expect(handed).toBe(PAGE);
      });
    } finally {
      texts.mockRestore();
    }
  });

  it("stops waiting for a quiet moment when the frame is left", async () => {
    vi.useFakeTimers();
    try {
      const load = vi.fn(() => Promise.resolve(MODULE));
      const cancel = preloadablePage(load, (m) => m.Page).preloadWhenIdle();
      cancel();
      expect(vi.getTimerCount()).toBe(0);
      await vi.advanceTimersByTimeAsync(5000);
      expect(load).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });

  it("tries a failed load again on the next call", async () => {
    const load = vi.fn().mockRejectedValueOnce(new Error("offline")).mockResolvedValueOnce(MODULE);
    const page = preloadablePage<typeof MODULE>(load, (m) => m.Page);
    await expect(page.load()).rejects.toThrow("offline");
    await expect(page.load()).resolves.toBe(MODULE);
    expect(load).toHaveBeenCalledTimes(2);
  });

  it.each([
    { namespaces: undefined, asked: [] },
    { namespaces: ["tg"], asked: [[["tg"]]] },
  ])("asks for the page's texts $namespaces with its chunk, and for none when it has none", async ({ namespaces, asked }) => {
    i18n.isInitialized = true;
    const texts = vi.spyOn(i18n, "loadNamespaces").mockResolvedValue(undefined);
    try {
      const Page: ComponentType = () => null;
      const page = preloadablePage(() => Promise.resolve({ Page }), (m) => m.Page, namespaces);
      let handed: unknown = null;
      page.preloadWhenIdle((run) => (run(), () => {}));
      await page.load();
      void page.module().then((m) => (handed = m.default));
      expect(handed).toBe(Page);
      expect(texts.mock.calls).toEqual(asked);
    } finally {
      texts.mockRestore();
    }
  });
});
