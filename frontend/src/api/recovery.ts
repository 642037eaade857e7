import { withErrorMessage } from "../lib/errors";
import { invoke, type SeedImportRequest, type SeedImportResult } from "../shell/commands";

/** Scans the phrase's accounts and creates the box; rejects with an Error carrying the back end's text. */
export function importBoxFromSeed(payload: SeedImportRequest): Promise<SeedImportResult> {
  return withErrorMessage(invoke("import_box_from_seed_cmd", { payload }));
}
