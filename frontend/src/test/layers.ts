// The front end's layers, checked over its import graph. A module may import its own layer and
// those below it; within the pages layer a page imports only its own folder. Tests and the test
// support may use every layer. ARCHITECTURE.md describes the same table.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, normalize, relative } from "node:path";

/** The layers from the bottom up: the folders (or files) under src/ that belong to each. */
export const LAYERS: readonly (readonly string[])[] = [
  ["shell"],
  ["api"],
  ["lib", "i18n", "session"],
  ["components", "fluid"],
  ["pages", "settings"],
  ["app", "main.tsx"],
];

const rankOf = new Map(LAYERS.flatMap((folders, rank) => folders.map((folder) => [folder, rank] as const)));

// A page is a folder of pages/, or the settings drawer: the units of the pages layer.
function pageUnit(path: string): string | null {
  const [top, page] = path.split("/");
  if (top === "pages") return page === undefined ? null : `pages/${page}`;
  return top === "settings" ? "settings" : null;
}

const isTest = (path: string) => /\.test\.tsx?$/.test(path) || path.startsWith("test/");

// Every module a source names: static imports and re-exports, side-effect imports, dynamic imports.
const SPECIFIERS = /(?:\bfrom\s*|\bimport\s*\(\s*|^\s*import\s+)["']([^"']+)["']/gm;
// And the patterns of the bundler's glob imports (one, or an array of them; "!" ones leave out).
const GLOBS = /\bimport\.meta\.glob\b(?:<[^>]*>)?\s*\(\s*(\[[^\]]*\]|["'][^"']*["'])/g;

function namedModules(source: string): string[] {
  const named = [...source.matchAll(SPECIFIERS)].map((m) => m[1]!);
  for (const [, patterns] of source.matchAll(GLOBS)) named.push(...[...patterns!.matchAll(/["']([^"']+)["']/g)].map((m) => m[1]!));
  return named;
}

/** What breaks the layers among `files` (paths relative to src/, and their sources), one line each. */
export function layerFaults(files: ReadonlyMap<string, string>): string[] {
  const faults: string[] = [];
  for (const [path, source] of files) {
    if (isTest(path)) continue;
    const from = path.split("/")[0]!;
    const fromRank = rankOf.get(from);
    if (fromRank === undefined) {
      faults.push(`${path}: ${from} is in no layer`);
      continue;
    }
    for (const specifier of namedModules(source)) {
      // Packages, and style sheets, which import no module back.
      if (!specifier.startsWith(".") || specifier.endsWith(".css")) continue;
      const target = normalize(join(dirname(path), specifier));
      if (target.startsWith("..")) continue; // outside src/: the bundled locale files
      const to = target.split("/")[0]!;
      const toRank = rankOf.get(to);
      if (toRank === undefined) {
        faults.push(`${path} imports ${target}: ${to} is in no layer`);
      } else if (toRank > fromRank) {
        faults.push(`${path} imports ${target}: ${from} is below ${to}`);
      } else {
        const own = pageUnit(path);
        const other = pageUnit(target);
        if (own !== null && other !== null && own !== other) faults.push(`${path} imports ${target}: a page imports no other page`);
      }
    }
  }
  return faults;
}

/** The sources under `root` (src/), by their paths relative to it. */
export function sourcesUnder(root: string): Map<string, string> {
  const files = new Map<string, string>();
  const walk = (dir: string) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const full = join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (/\.tsx?$/.test(entry.name)) files.set(relative(root, full).split("\\").join("/"), readFileSync(full, "utf8"));
    }
  };
  walk(root);
  return files;
}
