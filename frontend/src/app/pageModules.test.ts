import { describe, expect, it, vi } from "vitest";
import { PAGE_ROWS } from "../lib/pages";
import { PAGE_MODULES } from "./pageModules";

// The analytics engine's WebAssembly does not start under the unit tests' document.
vi.mock("../pages/Reports/analyticsEngine", () => ({}));

describe("the pages' modules", () => {
  it("hold the module of every row of the page table, which exports its page, and no page outside the table", async () => {
    const named = new Set(PAGE_ROWS.map(([, row]) => row.code.module));
    expect([...PAGE_MODULES.keys()].sort()).toEqual([...named].sort());
    for (const name of named) {
      const module = await PAGE_MODULES.get(name)!();
      expect(typeof module[name.split("/").pop()!], name).toBe("function");
    }
  }, 60_000);
});
