import { invoke, type SeedImportRequest, type SeedImportResult } from "../shell/commands";

/** Scans the phrase's accounts and creates the box; rejects with the back end's text. */
export function importBoxFromSeed(payload: SeedImportRequest): Promise<SeedImportResult> {
  return invoke("import_box_from_seed_cmd", { payload });
}
