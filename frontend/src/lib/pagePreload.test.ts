import i18n from "i18next";
import type { ComponentType } from "react";
import { describe, expect, it, vi } from "vitest";
import { preloadablePage } from "./pagePreload";

// The shared behaviour (once, at the quiet moment, handed over within the call, tried again
// after a failure) is covered through the topology page's preload; these are the pages' own cases.
describe("preloadablePage", () => {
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
