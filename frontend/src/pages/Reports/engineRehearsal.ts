// The analytics engine runs its WebAssembly several times slower the first time than later (the
// web view's compiler optimises the code as it runs): the first table and grouped view of a page
// script took its worker 0.3-0.5 s, the next ones about 0.1 s. The warm-up therefore makes the
// page's view once, in the engine's worker, from a few made-up rows (./transactions.ts), so that
// a visit's own table and view find the code ready. Nothing of it is drawn.

import type { TransactionRecord } from "../../shell/commands";
import { SAMPLE_RECORDS } from "./transactions";

interface RehearsalView {
  schema(): Promise<unknown>;
  dimensions(): Promise<unknown>;
  column_paths(): Promise<unknown>;
  num_rows(): Promise<unknown>;
  to_columns_string(window?: { start_row: number; end_row: number }): Promise<unknown>;
  delete(): Promise<unknown>;
}

interface RehearsalTable {
  view(config: Record<string, unknown>): Promise<RehearsalView>;
  delete(): Promise<unknown>;
}

// What the viewer's configuration asks of the engine: the viewer's own keys (its plugin) stay out.
function engineView(config: Record<string, unknown>): Record<string, unknown> {
  const { group_by, split_by, columns, filter, sort, expressions, aggregates } = config;
  const view: Record<string, unknown> = { group_by, split_by, columns, filter, sort, expressions, aggregates };
  return Object.fromEntries(Object.entries(view).filter(([, value]) => value !== undefined));
}

/**
 * Makes a table of the sample rows (as the page makes its own, with `makeTable`) and `config`'s
 * view of it, reads what the datagrid reads of a first screen, and deletes both. Fails when the
 * engine does.
 */
export async function rehearseEngine(
  makeTable: (records: readonly TransactionRecord[]) => Promise<RehearsalTable>,
  config: Record<string, unknown>,
): Promise<void> {
  const table = await makeTable(SAMPLE_RECORDS);
  try {
    const view = await table.view(engineView(config));
    try {
      await view.schema();
      await view.dimensions();
      await view.column_paths();
      await view.num_rows();
      await view.to_columns_string({ start_row: 0, end_row: SAMPLE_RECORDS.length });
    } finally {
      await view.delete();
    }
  } finally {
    await table.delete();
  }
}
