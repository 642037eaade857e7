// Every page's module, for the page table's loaders (../lib/pageCode.ts): the one place that
// imports the pages. Each is a chunk of its own, loaded when its row says; a new page's module is
// found here by its file name. The login page is drawn before the table is read and is not in it.
import { providePageModules, type PageModule } from "../lib/pageCode";

const FOUND = import.meta.glob<PageModule>(["../pages/*/*Page.tsx", "!../pages/Login/**"]);

// "../pages/Boxes/BoxesPage.tsx" is the table's "Boxes/BoxesPage".
const tableName = (path: string) => path.replace(/^\.\.\/pages\//, "").replace(/\.tsx$/, "");

/** The modules by their names in the table. */
export const PAGE_MODULES = new Map(Object.entries(FOUND).map(([path, load]) => [tableName(path), load]));

providePageModules(PAGE_MODULES);
