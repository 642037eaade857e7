// The pages' code, by the page table's rows (./pages.ts). The table names each page's module; the
// window hands over how to load those modules once, at its start (app/pageModules.ts, the one
// place that may import every page), and from then on each page has one loader here: the router
// draws the page from it, the logged-in frame waits on those loaded with it, and a page's own
// folder can load its page ahead through it (the analytics, as a visit looks likely).
//
//   pageCode("topology").preloadWhenIdle();
//   <Route element={<Page />} />  where  const { Page } = pageCode(id);
import type { ComponentType } from "react";
import { preloadablePage, type PreloadedPage } from "./pagePreload";
import { PAGE_ROWS, PAGES, type PageId, type PageRow } from "./pages";
import type { WhenQuiet } from "./quietThread";

/** What a page's module exports: the page under the file's name, and what runs once it was loaded ahead. */
export interface PageModule {
  readonly [name: string]: unknown;
  whenLoadedAhead?: () => void;
}

/** Loads one page's module, by the module's name in the table ("Folder/File"). */
export type ModuleLoaders = ReadonlyMap<string, () => Promise<PageModule>>;

let modules: ModuleLoaders | null = null;
const loaders = new Map<PageId, PreloadedPage<PageModule>>();

/** How the pages' modules are loaded; given once, before any page is drawn. */
export function providePageModules(given: ModuleLoaders): void {
  modules = given;
  loaders.clear();
}

// The page a module exports under its file's name ("Boxes/BoxesPage" exports `BoxesPage`).
function pageOf(id: PageId, module: PageModule): ComponentType {
  const name = PAGES[id].code.module.split("/").pop()!;
  const page = module[name];
  if (typeof page !== "function") throw new Error(`the module of the page "${id}" exports no ${name}`);
  return page as ComponentType;
}

/** The loader of page `id`'s code (one for each page). */
export function pageCode(id: PageId): PreloadedPage<PageModule> {
  let code = loaders.get(id);
  if (code === undefined) {
    const row: PageRow = PAGES[id];
    code = preloadablePage(moduleLoader(id), (module) => pageOf(id, module), row.texts?.loaded === "chunk" ? row.texts.names : []);
    loaders.set(id, code);
  }
  return code;
}

function moduleLoader(id: PageId): () => Promise<PageModule> {
  const name = PAGES[id].code.module;
  const load = modules?.get(name);
  if (load === undefined) throw new Error(`no module is known for the page "${id}" (${name})`);
  return load;
}

/** Loads the code of every page drawn with the logged-in frame. */
export function loadFramePages(): Promise<void> {
  const frame = PAGE_ROWS.filter(([, row]) => row.code.loaded === "frame");
  return Promise.all(frame.map(([id]) => pageCode(id).load())).then(() => {});
}

/** Loads the large pages' code once the window is quiet; answers the function that drops the waits. */
export function preloadQuietPages(whenQuiet?: WhenQuiet): () => void {
  const quiet = PAGE_ROWS.filter(([, row]) => row.code.loaded === "quiet");
  const drops = quiet.map(([id]) => {
    const load = moduleLoader(id);
    const loadedAhead = () =>
      load().then((module) => {
        module.whenLoadedAhead?.();
        return module;
      });
    return pageCode(id).preloadWhenIdle(whenQuiet, loadedAhead);
  });
  return () => drops.forEach((drop) => drop());
}
