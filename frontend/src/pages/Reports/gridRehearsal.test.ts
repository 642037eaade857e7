import { ClientSideRowModelModule, ModuleRegistry, PaginationModule } from "ag-grid-community";
import { describe, expect, it } from "vitest";
import { gridTheme, rehearseGrid, type GridParts } from "./gridRehearsal";

ModuleRegistry.registerModules([ClientSideRowModelModule, PaginationModule]);

const VIOLET = ["", "", "", "", "", "", "#7950f2"];

describe("gridTheme", () => {
  it("answers one theme object per look, so the grid's styles for a look are parsed once", () => {
    const light = gridTheme("light", { fontFamily: "Plex", colors: { violet: VIOLET } });
    expect(gridTheme("light", { fontFamily: "Plex", colors: { violet: [...VIOLET] } })).toBe(light);
    // The page shows "auto" in the light look, as it always has.
    expect(gridTheme("auto", { fontFamily: "Plex", colors: { violet: VIOLET } })).toBe(light);
    const others = [
      gridTheme("dark", { fontFamily: "Plex", colors: { violet: VIOLET } }),
      gridTheme("light", { fontFamily: "Inter", colors: { violet: VIOLET } }),
      gridTheme("light", { fontFamily: "Plex", colors: { violet: [...VIOLET.slice(0, 6), "#000000"] } }),
    ];
    expect(new Set([light, ...others]).size).toBe(4);
  });
});

describe("rehearseGrid", () => {
  it("rehearses once, out of sight: later steps for the same look find nothing to do, for another look only the theme", () => {
    const parts: GridParts<{ a: number }> = {
      options: { pagination: true },
      columnDefs: [{ field: "a" }],
      rows: [{ a: 1 }],
      pagingPanels: ["rowSummary"],
    };
    const light = gridTheme("light", { colors: { violet: VIOLET } });
    const dark = gridTheme("dark", { colors: { violet: VIOLET } });
    const run = (steps: ReturnType<typeof rehearseGrid>) => steps.map((step) => step() !== false);
    expect(run(rehearseGrid(light, parts))).toEqual([true, true, true, true, true]);
    expect(run(rehearseGrid(light, parts))).toEqual([false, false, false, false, false]);
    expect(run(rehearseGrid(dark, parts))).toEqual([false, true, false, false, false]);
    expect(document.querySelector(".ag-root-wrapper")).toBeNull();
  });
});
