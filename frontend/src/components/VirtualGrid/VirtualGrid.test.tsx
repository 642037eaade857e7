import { act, screen } from "@testing-library/react";
import v8 from "node:v8";
import vm from "node:vm";
import { describe, expect, it } from "vitest";
import { renderWithProviders } from "../../test/render";
import { VirtualGrid } from "./VirtualGrid";
import { nextRows, visibleRows } from "./visibleRows";

// A full collection on demand: what no one references is gone after it.
v8.setFlagsFromString("--expose-gc");
const collectGarbage = vm.runInNewContext("gc") as () => void;

describe("visibleRows", () => {
  // Rows of 100 px pitch, a window of 250 px, one row of overscan.
  const cases = [
    { name: "grid at the top of the window", top: 0, rowCount: 50, want: { first: 0, last: 4 } },
    { name: "scrolled into the middle", top: 1050, rowCount: 50, want: { first: 9, last: 14 } },
    { name: "scrolled to the end", top: 4900, rowCount: 50, want: { first: 48, last: 50 } },
    { name: "grid still below the window", top: -2000, rowCount: 50, want: { first: 0, last: 1 } },
    { name: "fewer rows than the window holds", top: 0, rowCount: 2, want: { first: 0, last: 2 } },
    { name: "no rows", top: 0, rowCount: 0, want: { first: 0, last: 0 } },
  ];
  it.each(cases)("$name", ({ top, rowCount, want }) => {
    expect(visibleRows({ top, viewport: 250, pitch: 100, rowCount, overscan: 1 })).toEqual(want);
  });
});

describe("nextRows", () => {
  // 50 rows, rows 10 to 13 in the window, two rows of overscan (8 to 16).
  const view = { first: 10, last: 13 };
  const cases = [
    { name: "starts at the window's top row", drawn: null, want: { first: 10, last: 11 } },
    { name: "goes down the window first", drawn: { first: 10, last: 12 }, want: { first: 10, last: 13 } },
    { name: "then below it", drawn: { first: 10, last: 13 }, want: { first: 10, last: 14 } },
    { name: "then above it", drawn: { first: 10, last: 15 }, want: { first: 9, last: 15 } },
    { name: "fills the window's rows above the drawn ones before the overscan", drawn: { first: 11, last: 15 }, want: { first: 10, last: 15 } },
    { name: "stops with the overscan drawn", drawn: { first: 8, last: 15 }, want: { first: 8, last: 15 } },
    { name: "lets go of rows beyond the overscan", drawn: { first: 2, last: 15 }, want: { first: 8, last: 15 } },
    { name: "starts again when the drawn rows left the window", drawn: { first: 0, last: 9 }, want: { first: 10, last: 11 } },
  ];
  it.each(cases)("$name", ({ drawn, want }) => {
    expect(nextRows(drawn, view, 50, 2)).toEqual(want);
  });

  it.each([
    { name: "without growing, keeps the drawn rows within the overscan", drawn: { first: 2, last: 12 }, want: { first: 8, last: 12 } },
    { name: "without growing, starts at the window's top row", drawn: null, want: { first: 10, last: 11 } },
  ])("$name", ({ drawn, want }) => {
    expect(nextRows(drawn, view, 50, 2, /*grow=*/ false)).toEqual(want);
  });

  it.each([
    { name: "a grid below the window prepares its first rows", view: { first: 0, last: 0 }, rowCount: 50, drawn: null, want: { first: 0, last: 1 } },
    { name: "a grid scrolled past prepares its last rows", view: { first: 50, last: 50 }, rowCount: 50, drawn: { first: 49, last: 50 }, want: { first: 48, last: 50 } },
    { name: "a list that shrank keeps the rows it still has", view: { first: 0, last: 3 }, rowCount: 3, drawn: { first: 0, last: 5 }, want: { first: 0, last: 3 } },
    { name: "no rows", view: { first: 0, last: 0 }, rowCount: 0, drawn: { first: 0, last: 2 }, want: { first: 0, last: 0 } },
  ])("$name", ({ view, rowCount, drawn, want }) => {
    expect(nextRows(drawn, view, rowCount, 2)).toEqual(want);
  });
});

describe("VirtualGrid", () => {
  const items = Array.from({ length: 10_000 }, (_, i) => ({ id: `id-${i}`, title: `Card ${i}` }));
  const grid = () => (
    <VirtualGrid items={items} rowHeight={184} itemKey={(item) => item.id}>
      {(item) => <article aria-label={item.title}>{item.title}</article>}
    </VirtualGrid>
  );

  const hostOf = (card: HTMLElement) => card.closest("[style*='position: relative']") as HTMLElement;

  const frame = () =>
    act(async () => {
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 10)));
    });
  const shown = () => screen.getAllByRole("article").map((a) => a.getAttribute("aria-label"));

  it("draws the first screen of a long list, in list order, and keeps the height of all rows", async () => {
    renderWithProviders(grid());
    for (let i = 0; i < 8; i++) await frame();
    const drawn = shown();
    expect(drawn.length).toBeGreaterThan(0);
    expect(drawn.length).toBeLessThan(40);
    expect(drawn).toEqual(items.slice(0, drawn.length).map((i) => i.title));
    // One column in a narrow window: 10,000 rows of 184 px and 16 px gaps.
    expect(hostOf(screen.getAllByRole("article")[0]!).style.height).toBe(`${10_000 * 200 - 16}px`);
  });

  it("draws a row a frame, those in the window first, then those beyond its edge, and stops there", async () => {
    renderWithProviders(grid());
    // One column, rows of 200 px in a window of 768 px: four rows in it, two more below.
    const counts = [shown().length];
    for (let i = 0; i < 6; i++) {
      await frame();
      counts.push(shown().length);
    }
    expect(counts).toEqual([1, 2, 3, 4, 5, 6, 6]);
    expect(shown()).toEqual(items.slice(0, 6).map((i) => i.title));
  });

  it("draws a card once while its record and its drawing function stay the same", async () => {
    const drawnTimes = new Map<string, number>();
    const card = (item: (typeof items)[number]) => {
      drawnTimes.set(item.id, (drawnTimes.get(item.id) ?? 0) + 1);
      return <article aria-label={item.title}>{item.title}</article>;
    };
    const view = (extra: string) => (
      <>
        <p>{extra}</p>
        <VirtualGrid items={items} rowHeight={184} itemKey={(item) => item.id}>
          {card}
        </VirtualGrid>
      </>
    );
    const { rerender } = renderWithProviders(view("a"));
    for (let i = 0; i < 6; i++) await frame();
    rerender(view("b"));
    expect(shown()).toHaveLength(6);
    expect([...drawnTimes.values()]).toEqual([1, 1, 1, 1, 1, 1]);
  });

  it("holds no card a scroll passed: what left the window can be collected", async () => {
    // Every card drawn, watched without being kept.
    const drawn: WeakRef<HTMLElement>[] = [];
    const watch = (element: HTMLElement | null) => void (element && drawn.push(new WeakRef(element)));
    renderWithProviders(
      <VirtualGrid items={items} rowHeight={184} itemKey={(item) => item.id}>
        {(item) => (
          <article ref={watch} aria-label={item.title}>
            {item.title}
          </article>
        )}
      </VirtualGrid>,
    );
    for (let i = 0; i < 8; i++) await frame();
    const host = hostOf(screen.getAllByRole("article")[0]!);
    // A window (768 px, four rows) a frame, through the first 600 rows, drawing as it goes.
    for (let top = 0; top < 600 * 200; top += 768) {
      host.getBoundingClientRect = () => ({ top: -top, bottom: 0, left: 0, right: 0, width: 0, height: 0, x: 0, y: 0, toJSON: () => null });
      await act(async () => {
        window.dispatchEvent(new Event("scroll"));
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      });
      await frame();
    }
    for (let i = 0; i < 8; i++) await frame();
    expect(drawn.length).toBeGreaterThan(150);
    collectGarbage();
    const held = drawn.filter((card) => card.deref() !== undefined);
    // The cards on screen and a few React keeps of its last render, not the hundreds passed.
    expect(held.length).toBeLessThanOrEqual(shown().length + 8);
  });

  it("draws the rows a scroll brings into the window instead of the first ones", async () => {
    renderWithProviders(grid());
    const host = hostOf(screen.getAllByRole("article")[0]!);
    host.getBoundingClientRect = () => ({ top: -200 * 5000, bottom: 0, left: 0, right: 0, width: 0, height: 0, x: 0, y: 0, toJSON: () => null });
    await act(async () => {
      window.dispatchEvent(new Event("scroll"));
      await new Promise((resolve) => requestAnimationFrame(() => resolve(null)));
    });
    const drawn = screen.getAllByRole("article").map((a) => a.getAttribute("aria-label"));
    expect(drawn).toContain("Card 5000");
    expect(drawn).not.toContain("Card 0");
  });
});
