// JSON text of a large value written a slice at a time. JSON.stringify of a graph of thousands
// of nodes holds the page's thread for a good part of a second, and the window answers no input
// meanwhile; written here, the long arrays are taken some elements at a time and the thread is
// given back whenever a task has run for its budget. The text comes in pieces of about
// `pieceChars` characters, which joined are the text JSON.stringify writes: a piece can be handed
// on in a task of its own (joining and sending megabytes at once took a tenth of a second).
//
//   const pieces = await stringifyInPieces({ topology: snapshot });

import { DEFAULT_BUDGET_MS, nextTask, type Pause } from "./inSlices";

export interface SliceOptions {
  /** How long one task may write before the thread is given back, in milliseconds. */
  budgetMs?: number;
  /** How many levels of objects and arrays are opened; below them values are written whole. */
  depth?: number;
  /** About how long each piece of the text is, in characters. */
  pieceChars?: number;
  pause?: Pause;
  now?: () => number;
}

// Array elements written by one JSON.stringify call between two looks at the clock.
const ELEMENTS_PER_SLICE = 100;
const DEFAULT_PIECE_CHARS = 256 * 1024;
// An argument object, the value in it, and that value's lists.
const DEFAULT_DEPTH = 3;

function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  return typeof (value as { toJSON?: unknown }).toJSON !== "function";
}

// Members JSON.stringify leaves out of an object.
const isLeftOut = (value: unknown) => value === undefined || typeof value === "function" || typeof value === "symbol";

/**
 * The JSON text of `value`, as `JSON.stringify(value)` writes it, in tasks of about `budgetMs`;
 * in pieces (at least one) that each end once they have reached `pieceChars`.
 */
export async function stringifyInPieces(value: unknown, options: SliceOptions = {}): Promise<string[]> {
  const {
    budgetMs = DEFAULT_BUDGET_MS,
    depth = DEFAULT_DEPTH,
    pieceChars = DEFAULT_PIECE_CHARS,
    pause = nextTask,
    now = () => performance.now(),
  } = options;
  const pieces: string[] = [];
  let parts: string[] = [];
  let partsLength = 0;
  const put = (...texts: string[]) => {
    for (const text of texts) {
      parts.push(text);
      partsLength += text.length;
    }
    if (partsLength >= pieceChars) {
      pieces.push(parts.join(""));
      parts = [];
      partsLength = 0;
    }
  };
  let taskStart = now();
  const maybePause = async () => {
    if (now() - taskStart < budgetMs) return;
    await pause();
    taskStart = now();
  };
  const write = async (v: unknown, levels: number): Promise<void> => {
    if (levels > 0 && Array.isArray(v)) {
      put("[");
      for (let i = 0; i < v.length; i += ELEMENTS_PER_SLICE) {
        // A slice is written as a list and its brackets dropped: elements that JSON.stringify
        // writes as null inside a list (undefined, functions) stay null.
        const slice = JSON.stringify(v.slice(i, i + ELEMENTS_PER_SLICE));
        put(i > 0 ? "," : "", slice.slice(1, -1));
        await maybePause();
      }
      put("]");
    } else if (levels > 0 && isPlainObject(v)) {
      put("{");
      let first = true;
      for (const key of Object.keys(v)) {
        const member = v[key];
        if (isLeftOut(member)) continue;
        put(first ? "" : ",", JSON.stringify(key), ":");
        first = false;
        await write(member, levels - 1);
      }
      put("}");
    } else {
      // Only the value itself can be one JSON.stringify leaves out (members are skipped above).
      put(JSON.stringify(v) ?? "null");
    }
  };
  await write(value, depth);
  if (parts.length > 0 || pieces.length === 0) pieces.push(parts.join(""));
  return pieces;
}
