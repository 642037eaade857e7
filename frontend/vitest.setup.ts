import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterAll, afterEach } from "vitest";
import { pressClock, REPEATED_PRESS_MS } from "./src/lib/action";
import { endKeptForWindow } from "./src/lib/keptForWindow";
import { resetStores } from "./src/lib/store";

// The suite runs inside `make test` beside the C++ build and the other suites, where a render can
// take seconds: a query that waits gives up only when the test's own time is nearly spent.
configure({ asyncUtilTimeout: 15_000 });

afterAll(endKeptForWindow);

// A test's presses come a few milliseconds apart, as no hand's do: on this clock each reading is a
// double-click interval after the last, so no press counts as the repeat of another unless a test
// sets the clock itself (the tests of that rule do).
let pressTime = 0;
pressClock.now = () => (pressTime += REPEATED_PRESS_MS);

afterEach(() => {
  cleanup();
  delete window.__PELMOR_BRIDGE__;
  localStorage.clear();
  resetStores();
});

// jsdom lacks what Mantine measures with.
if (!window.matchMedia) {
  window.matchMedia = (query: string) =>
    ({
      // The tests ask for reduced motion (see src/test/render.tsx); nothing else matches.
      matches: query.includes("prefers-reduced-motion: reduce"),
      media: query,
      onchange: null,
      addListener: () => {},
      removeListener: () => {},
      addEventListener: () => {},
      removeEventListener: () => {},
      dispatchEvent: () => false,
    }) as MediaQueryList;
}
class NoopObserver {
  observe() {}
  unobserve() {}
  disconnect() {}
  takeRecords() {
    return [];
  }
}
if (!("ResizeObserver" in window)) {
  (window as unknown as { ResizeObserver: unknown }).ResizeObserver = NoopObserver;
}
if (!("IntersectionObserver" in window)) {
  (window as unknown as { IntersectionObserver: unknown }).IntersectionObserver = NoopObserver;
}
Element.prototype.scrollIntoView ||= () => {};

// Notices and transitions settle after the awaited command in many tests; React's reminder
// about act() for those is noise here, every other console error still shows.
const consoleError = console.error.bind(console);
console.error = (...args: unknown[]) => {
  if (typeof args[0] === "string" && args[0].includes("not wrapped in act(")) return;
  consoleError(...args);
};

// jsdom has no WebGL: a canvas answers no context, as a web view without WebGL would.
HTMLCanvasElement.prototype.getContext = (() => null) as typeof HTMLCanvasElement.prototype.getContext;
