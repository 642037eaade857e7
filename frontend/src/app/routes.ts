import { matchPath } from "react-router";
import { PAGE_ROWS } from "../lib/pages";
import { RefreshScope, type RefreshScopeValue } from "../lib/refresh";

export const ZOOM_LEVELS = [50, 60, 75, 90, 100, 110, 120, 140, 160, 180, 200] as const;
export const DEFAULT_ZOOM_INDEX = ZOOM_LEVELS.indexOf(100);

export const ZOOM_OPTIONS = ZOOM_LEVELS.map((level, index) => ({ value: String(index), label: `${level}%` }));

/** A selector value as a zoom index, or null when it is not one. */
export function parseZoomIndex(value: string | null | undefined): number | null {
  if (value === null || value === undefined || value.trim() === "") return null;
  const n = Number(value);
  if (!Number.isInteger(n) || n < 0 || n >= ZOOM_LEVELS.length) return null;
  return n;
}

/** The refresh scope of the page shown at `path`: its row's in the page table, else "all". */
export function scopeFromPath(path: string): RefreshScopeValue {
  const shown = PAGE_ROWS.find(([, row]) => matchPath(row.route, path) !== null);
  return shown?.[1].refresh ?? RefreshScope.ALL;
}
