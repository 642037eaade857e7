import { act, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { renderWithProviders } from "../../test/render";
import { VirtualGrid } from "./VirtualGrid";
import { visibleRows } from "./visibleRows";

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

describe("VirtualGrid", () => {
  const items = Array.from({ length: 10_000 }, (_, i) => ({ id: `id-${i}`, title: `Card ${i}` }));
  const grid = () => (
    <VirtualGrid items={items} rowHeight={184} itemKey={(item) => item.id}>
      {(item) => <article aria-label={item.title}>{item.title}</article>}
    </VirtualGrid>
  );

  const hostOf = (card: HTMLElement) => card.closest("[style*='position: relative']") as HTMLElement;

  it("draws the first screen of a long list, in list order, and keeps the height of all rows", () => {
    renderWithProviders(grid());
    const drawn = screen.getAllByRole("article").map((a) => a.getAttribute("aria-label"));
    expect(drawn.length).toBeGreaterThan(0);
    expect(drawn.length).toBeLessThan(40);
    expect(drawn).toEqual(items.slice(0, drawn.length).map((i) => i.title));
    // One column in a narrow window: 10,000 rows of 184 px and 16 px gaps.
    expect(hostOf(screen.getAllByRole("article")[0]!).style.height).toBe(`${10_000 * 200 - 16}px`);
  });

  it("draws the rows in the window first, and the rows beyond its edge a row a frame once they are on screen", async () => {
    renderWithProviders(grid());
    const first = screen.getAllByRole("article").length;
    // One column, rows of 200 px in a window of 768 px.
    expect(first).toBe(4);
    const frame = () => act(async () => {
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 10)));
    });
    await frame();
    expect(screen.getAllByRole("article")).toHaveLength(5);
    await frame();
    expect(screen.getAllByRole("article").map((a) => a.getAttribute("aria-label"))).toEqual(items.slice(0, 6).map((i) => i.title));
    await frame();
    expect(screen.getAllByRole("article")).toHaveLength(6);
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
