// The transactions grid's theme, and a rehearsal of the grid out of sight before the first visit.
//
// Making the grid on a visit was slow for two reasons. The grid library puts its theme's styles
// (about 170 kB of CSS) into the document when a grid is made and takes them out when the last
// grid goes: parsed and applied to the whole window in the task that makes the grid, 40-60 ms on
// every visit. And most of the rest is the library's code running for the first time, which
// costs about twice what it costs the second time. So at a quiet moment after the page's chunk
// is loaded, a grid like the page's is made out of sight, in the same steps, with one row: it
// runs that code once, and it stays for the life of the window (a few hundred DOM nodes) to keep
// the styles in the document for the page's own grids.
import { DEFAULT_THEME, localStorageColorSchemeManager, mergeMantineTheme, type MantineColorScheme } from "@mantine/core";
import {
  colorSchemeDark,
  colorSchemeLight,
  createGrid,
  themeQuartz,
  type GridApi,
  type GridOptions,
  type Theme,
} from "ag-grid-community";
import { theme as appTheme } from "../../lib/theme";
import type { FrameStep } from "../../lib/inFrames";
import { keepForWindow } from "../../lib/keptForWindow";

/** What of the app's Mantine theme the grid's theme follows. */
export interface ThemeSource {
  fontFamily?: string;
  colors: { violet: readonly string[] };
}

// One theme object per look: the library keys its styles by the theme object, so a new but equal
// theme would have its styles parsed again.
const themes = new Map<string, Theme>();

/** The grid's theme for the app's color scheme and Mantine theme. */
export function gridTheme(colorScheme: MantineColorScheme, mantine: ThemeSource): Theme {
  const dark = colorScheme === "dark";
  const fontFamily = mantine.fontFamily ?? "inherit";
  const accentColor = mantine.colors.violet[6];
  const key = JSON.stringify([dark, fontFamily, accentColor]);
  let theme = themes.get(key);
  if (theme === undefined) {
    theme = themeQuartz.withPart(dark ? colorSchemeDark : colorSchemeLight).withParams({
      fontFamily,
      accentColor,
      spacing: 6,
      borderRadius: 6,
    });
    themes.set(key, theme);
  }
  return theme;
}

/** The theme the page will ask for, read outside of React: the app's stored color scheme and theme. */
export function expectedGridTheme(): Theme {
  const colorScheme = localStorageColorSchemeManager().get("auto");
  return gridTheme(colorScheme, mergeMantineTheme(DEFAULT_THEME, appTheme));
}

/** The grid as the page makes it: its options, then (a step each) its columns, rows and paging panel. */
export interface GridParts<Row> {
  options: GridOptions<Row>;
  columnDefs: NonNullable<GridOptions<Row>["columnDefs"]>;
  rows: Row[];
  pagingPanels: NonNullable<GridOptions<Row>["paginationPanels"]>;
}

let rehearsal: GridApi | null = null;
let rehearsed = false;

/** Destroys the rehearsed grid, which the window otherwise keeps for its whole life. */
export function dropRehearsedGrid(): void {
  rehearsal?.destroy();
  rehearsal = null;
  rehearsed = false;
}

/**
 * The steps of the rehearsal (run each in a task of its own), ending with `theme`'s styles in the
 * document; each finds nothing to do once it has been done.
 */
export function rehearseGrid<Row>(theme: Theme, parts: GridParts<Row>): FrameStep[] {
  const grid = () => rehearsal as GridApi<Row> | null;
  const once = (step: (made: GridApi<Row>) => void): FrameStep => () => {
    const made = grid();
    if (made === null || rehearsed) return false;
    step(made);
  };
  return [
    () => {
      if (rehearsal !== null) return false;
      // Unthemed ("legacy", no styles) for this step, which is long enough without them; never
      // on screen, so nothing about it is measured. Every row and column is drawn, there being no
      // screen to fill.
      rehearsal = createGrid(document.createElement("div"), {
        ...parts.options,
        suppressRowVirtualisation: true,
        suppressColumnVirtualisation: true,
        columnDefs: [],
        paginationPanels: [],
        rowData: [],
        theme: "legacy",
      }) as GridApi;
      keepForWindow(dropRehearsedGrid);
    },
    () => {
      const made = grid();
      if (made === null || made.getGridOption("theme") === theme) return false;
      made.setGridOption("theme", theme);
    },
    once((made) => made.setGridOption("columnDefs", parts.columnDefs)),
    once((made) => made.setGridOption("rowData", parts.rows)),
    once((made) => {
      made.setGridOption("paginationPanels", parts.pagingPanels);
      rehearsed = true;
    }),
  ];
}
