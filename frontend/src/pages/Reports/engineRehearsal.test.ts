import { describe, expect, it, vi } from "vitest";
import type { TransactionRecord } from "../../shell/commands";
import { rehearseEngine } from "./engineRehearsal";

// An engine that records what it is asked, failing the read named by `failing`.
function fakeEngine(failing?: string) {
  const asked: string[] = [];
  const read = (name: string) => async () => {
    asked.push(name);
    if (name === failing) throw new Error(`${name} failed`);
  };
  const view = {
    schema: read("schema"),
    dimensions: read("dimensions"),
    column_paths: read("column_paths"),
    num_rows: read("num_rows"),
    to_columns_string: read("to_columns_string"),
    delete: read("view.delete"),
  };
  const table = { view: vi.fn(async () => view), delete: read("table.delete") };
  const makeTable = vi.fn(async (rows: readonly TransactionRecord[]) => (asked.push(`table of ${rows.length}`), table));
  return { makeTable, table, asked };
}

const CONFIG = {
  plugin: "datagrid",
  group_by: ["symbol", "direction"],
  columns: ["amount", "tx_id"],
  aggregates: { tx_id: "count", amount: "sum" },
  sort: [["amount", "desc"]],
};

describe("rehearseEngine", () => {
  it("makes the page's view of made-up rows of every column, reads a first screen and deletes both", async () => {
    const { makeTable, table, asked } = fakeEngine();
    await rehearseEngine(makeTable, CONFIG);
    // The engine is asked for the view only: the viewer's own keys stay out.
    expect(table.view).toHaveBeenCalledWith({
      group_by: ["symbol", "direction"],
      columns: ["amount", "tx_id"],
      aggregates: { tx_id: "count", amount: "sum" },
      sort: [["amount", "desc"]],
    });
    const rows = makeTable.mock.calls[0]![0];
    expect(Object.keys(rows[0]!)).toContain("raw_data");
    expect(new Set(rows.map((row) => row.symbol)).size).toBeGreaterThan(1);
    expect(asked).toEqual([`table of ${rows.length}`, "schema", "dimensions", "column_paths", "num_rows", "to_columns_string", "view.delete", "table.delete"]);
  });

  it("deletes the view and the table when a read fails, and fails with it", async () => {
    const { makeTable, asked } = fakeEngine("column_paths");
    await expect(rehearseEngine(makeTable, CONFIG)).rejects.toThrow("column_paths failed");
    expect(asked.slice(-2)).toEqual(["view.delete", "table.delete"]);
  });
});
