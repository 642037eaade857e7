import { dirname } from "node:path";
import { describe, expect, it } from "vitest";
import { layerFaults, sourcesUnder } from "./layers";

describe("the front end's layers", () => {
  it("hold over every module of the page", () => {
    expect(layerFaults(sourcesUnder(dirname(import.meta.dirname)))).toEqual([]);
  });

  it.each([
    ["api using lib", "api/transfers.ts", 'import { solToLamports } from "../lib/rawAmount";', "api is below lib"],
    ["shell using lib", "shell/commands/index.ts", 'import { x } from "../../lib/slicedJson";', "shell is below lib"],
    ["lib using a page", "lib/routes.ts", 'export { walletsPathOf } from "../pages/Boxes/BoxesPage";', "lib is below pages"],
    ["a page using the app", "pages/Topology/schedule.ts", 'import { afterNextPaint } from "../../app/frameLoader";', "pages is below app"],
    ["a page loading the app", "pages/Topology/TopologyPage.tsx", 'const frame = () => import("../../app/LoggedInFrame");', "pages is below app"],
    ["a page using another", "pages/Topology/TopologyNodes.tsx", 'import {\n  walletsPathOf,\n} from "../Boxes/BoxesPage";', "a page imports no other page"],
    ["the settings using a page", "settings/SettingsDrawer.tsx", 'import type { Box } from "../pages/Boxes/BoxCard";', "a page imports no other page"],
    ["lib finding the pages", "lib/pageCode.ts", 'const found = import.meta.glob<M>(["../pages/*/*Page.tsx", "!../pages/Login/**"]);', "lib is below pages"],
    ["a folder in no layer", "util/x.ts", 'import { a } from "../lib/a";', "util is in no layer"],
  ])("refuse %s", (_name, path, source, fault) => {
    const faults = layerFaults(new Map([[path, source]]));
    expect(faults).toHaveLength(1);
    expect(faults[0]).toContain(fault);
  });

  it.each([
    ["a page using its own folder and the layers below", "pages/Boxes/BoxesPage.tsx", 'import { BoxCard } from "./BoxCard";\nimport { PAGES } from "../../lib/pages";\nimport { invoke } from "../../shell/commands";'],
    ["the app loading a page", "app/AppRoutes.tsx", 'const page = () => import("../pages/Topology/TopologyPage");'],
    ["the app finding the pages", "app/pageModules.ts", 'const found = import.meta.glob<M>(["../pages/*/*Page.tsx", "!../pages/Login/**"]);'],
    ["a test using every layer", "lib/sync.test.tsx", 'import { renderApp } from "../test/app";\nimport { AppLayout } from "../app/AppLayout";'],
    ["a package", "lib/x.ts", 'import { useState } from "react";'],
  ])("allow %s", (_name, path, source) => {
    expect(layerFaults(new Map([[path, source]]))).toEqual([]);
  });
});
