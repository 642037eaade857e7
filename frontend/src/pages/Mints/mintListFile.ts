// The mint list file on the page's side: the check of an import file before it is sent, the
// export and import with their notices, and the flows of the Export and Import buttons through
// the file dialogs and the file-system plugin.
import { exportMintsJson, importMintsJson } from "../../api/mints";
import { reportError } from "../../lib/errorLog";
import { BACK_END_PREFIXES, errorText } from "../../lib/errors";
import { notifySuccess } from "../../lib/notify";
import type { MintsImportPayload, MintValues } from "../../shell/commands";
import { isRecord } from "../../shell/decode";
import { openFileDialog, readTextFile, saveFileDialog, writeTextFile } from "../../shell/platform";

export type Translate = (key: string, options?: Record<string, unknown>) => string;

export const MINTS_FILE_NAME = "pelmor.mints.json";
export const MINTS_FILE_VERSION = 1;
const JSON_FILTERS = [{ name: "JSON", extensions: ["json"] }];

/** `t(key)` with `fallback` as its default and `values` interpolated; the fallback alone without `t`. */
export function translateOr(t: Translate | undefined, key: string, fallback: string, values: Record<string, unknown> = {}): string {
  if (!t) return fallback.replace(/\{\{\s*(\w+)\s*\}\}/g, (_, name: string) => String(values[name] ?? ""));
  return t(key, { defaultValue: fallback, ...values });
}

const isFiniteNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const nonEmptyText = (v: unknown): v is string => typeof v === "string" && v.trim() !== "";

/**
 * Checks a parsed mint list file and builds the import payload (texts trimmed, other members
 * dropped); throws an Error whose message is the first fault's text.
 */
export function validateMintImport(value: unknown, t?: Translate): MintsImportPayload {
  const fault = (key: string, fallback: string, values?: Record<string, unknown>) =>
    new Error(translateOr(t, `import.errors.${key}`, fallback, values));

  if (!isRecord(value)) throw fault("rootNotObject", "Invalid import file: root must be an object");
  const { version, cluster, mints } = value;
  if (!isFiniteNumber(version)) throw fault("versionNotNumber", "Invalid import file: version must be a number");
  if (version !== MINTS_FILE_VERSION) {
    throw fault("unsupportedVersion", "Invalid import file: unsupported version {{version}}", { version });
  }
  if (!nonEmptyText(cluster)) throw fault("clusterMissing", "Invalid import file: cluster missing");
  if (!Array.isArray(mints)) throw fault("mintsNotArray", "Invalid import file: mints must be an array");

  const symbols = new Set<string>();
  const addresses = new Set<string>();
  const rows: MintValues[] = [];
  for (const item of mints as unknown[]) {
    if (!isRecord(item)) throw fault("itemNotObject", "Invalid import file: mint item must be an object");
    const { symbol, address, decimals } = item;
    if (!nonEmptyText(symbol)) throw fault("symbolMissing", "Invalid import file: symbol missing");
    if (!nonEmptyText(address)) {
      throw fault("addressMissing", "Invalid import file: address missing (symbol={{symbol}})", { symbol });
    }
    if (!isFiniteNumber(decimals) || decimals < 0 || decimals > 18) {
      throw fault("decimalsInvalid", "Invalid import file: decimals invalid (0..18) for symbol={{symbol}}", {
        symbol,
        decimals,
      });
    }
    const s = symbol.trim();
    const a = address.trim();
    if (symbols.has(s)) throw fault("duplicateSymbol", "Invalid import file: duplicate symbol in payload: {{symbol}}", { symbol: s });
    if (addresses.has(a)) {
      throw fault("duplicateAddress", "Invalid import file: duplicate address in payload: {{address}}", { address: a });
    }
    symbols.add(s);
    addresses.add(a);
    rows.push({ symbol: s, address: a, decimals });
  }
  return { version, cluster: cluster.trim(), mints: rows };
}

// The back end's words for a row it skipped because the list holds its symbol or address.
const ALREADY_LISTED = [BACK_END_PREFIXES.listedSymbol, BACK_END_PREFIXES.listedAddress];
const isAlreadyListed = (error: string) => ALREADY_LISTED.some((start) => error.startsWith(start));

export type ExportOutcome = { ok: true; json: string } | { ok: false };
export type ImportOutcome = { ok: true } | { ok: false; errors: string[] };

/**
 * Asks the back end for the export text; reports a failure. Its success says nothing yet: the one
 * notice of an export comes when the file is written.
 */
export async function exportMints(t?: Translate): Promise<ExportOutcome> {
  try {
    return { ok: true, json: await exportMintsJson() };
  } catch (e) {
    reportError(translateOr(t, "export.errorTitle", "Export failed"), e);
    return { ok: false };
  }
}

/** Parses, checks and sends a mint list file's text, with its notices. */
export async function importMints(text: string, t?: Translate): Promise<ImportOutcome> {
  try {
    const payload = validateMintImport(JSON.parse(text) as unknown, t);
    const { inserted, errors } = await importMintsJson(payload);
    if (errors.length === 0) {
      notifySuccess(translateOr(t, "import.successTitle", "Import"), translateOr(t, "import.successMessage", "Import completed"));
      return { ok: true };
    }
    // A list whose every mint is listed already (its own export, read back) changed nothing and
    // failed nowhere: it says so, not that the import was partial.
    if (inserted === 0 && errors.every(isAlreadyListed)) {
      notifySuccess(
        translateOr(t, "import.successTitle", "Import"),
        translateOr(t, "import.nothingNewMessage", "Nothing new: all {{count}} mints are already in the list.", { count: errors.length }),
      );
      return { ok: false, errors };
    }
    reportError(
      inserted > 0
        ? translateOr(t, "import.partialTitle", "Import partially completed")
        : translateOr(t, "import.noneTitle", "Nothing imported"),
      new Error(translateOr(t, "import.partialMessage", "Some items were skipped: {{count}}", { count: errors.length })),
      errors.join("\n"),
    );
    return inserted > 0 ? { ok: true } : { ok: false, errors };
  } catch (e) {
    reportError(translateOr(t, "import.errorTitle", "Import failed"), e);
    return { ok: false, errors: [errorText(e)] };
  }
}

/**
 * The Export button: the export text, the save dialog, the file, and one notice when it is
 * written. A dialog or a write that fails is reported like a failed export (the user would
 * otherwise believe the file written); a cancelled dialog ends the flow silently.
 */
export async function runExport(t?: Translate): Promise<void> {
  const exported = await exportMints(t);
  if (!exported.ok) return;
  try {
    const path = await saveFileDialog(JSON_FILTERS, MINTS_FILE_NAME, translateOr(t, "export.dialogTitle", "Export mints"));
    if (!path) return;
    await writeTextFile(path, exported.json);
    notifySuccess(translateOr(t, "export.savedTitle", "Export saved"), path);
  } catch (e) {
    reportError(translateOr(t, "export.errorTitle", "Export failed"), e);
  }
}

/** The Import button: the open dialog, the file, the import; `reload` after a useful import. */
export async function runImport(reload: () => void, t?: Translate): Promise<void> {
  let text: string;
  try {
    const path = await openFileDialog(JSON_FILTERS, translateOr(t, "import.dialogTitle", "Import mints"));
    if (!path) return;
    text = await readTextFile(path);
  } catch (e) {
    reportError(translateOr(t, "import.errorTitle", "Import failed"), e);
    return;
  }
  const outcome = await importMints(text, t);
  if (outcome.ok) reload();
}

