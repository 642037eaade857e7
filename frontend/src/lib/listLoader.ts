// The list of a list page, and the dialog that creates or edits one of its records.
//
//   const { items: boxes, reload } = useListLoader(listBoxes, (e) => notifyError(t("loadError"), errorText(e)));
//   useRefreshListener(RefreshScope.BOXES, () => void reload());
//   const dialog = useEntityDialog<"new" | "edit", Box>("new");
//   <BoxDialog opened={dialog.opened} mode={dialog.mode} box={dialog.entity} openKey={dialog.openKey} … />
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { useStaleGuard } from "./staleGuard";

export interface ListLoaderOptions {
  /** Loads again whenever this value changes (a filter, a query): compare by value, e.g. a text. */
  reloadOn?: unknown;
  /** A failure keeps the list shown (or the loader before the first answer) instead of emptying it. */
  keepOnError?: boolean;
}

// The list a failure leaves without `keepOnError`; never changed, so one serves every page.
const NO_ITEMS: never[] = [];

/**
 * Loads at mount, on `reload()` and on a change of `reloadOn`: null until the first answer, then
 * the latest answer. A failure goes to `onError` and leaves an empty list, so the page can still
 * create a record (or, with `keepOnError`, leaves the list as it was). A reload begun later wins
 * over an earlier one still under way. Before the first answer, a `fetch` may `show` the first
 * part of its answer while it reads the rest, until the answer (or its failure) replaces it; a
 * list already shown stays as it is until the whole answer, so a reload never shortens it.
 */
export function useListLoader<T>(
  fetch: (show: (part: T[]) => void) => Promise<T[]>,
  onError: (error: unknown) => void,
  { reloadOn, keepOnError = false }: ListLoaderOptions = {},
) {
  return useLoader<T[]>(fetch, onError, { reloadOn, failed: keepOnError ? undefined : NO_ITEMS });
}

/**
 * `useListLoader` for any value (a list read a page at a time): a failure leaves `failed` when
 * given, else what was shown.
 */
export function useLoader<V>(
  fetch: (show: (part: V) => void) => Promise<V>,
  onError: (error: unknown) => void,
  { reloadOn, failed }: { reloadOn?: unknown; failed?: V } = {},
) {
  const [items, setItems] = useState<V | null>(null);
  // The latest whole answer: what a failure after a shown part goes back to.
  const answered = useRef<V | null>(null);
  const answers = useStaleGuard(null);
  const latest = useRef({ fetch, onError });
  useLayoutEffect(() => {
    latest.current = { fetch, onError };
  });

  const reload = useCallback(async () => {
    const isCurrent = answers.begin();
    let settled = false;
    const show = (part: V) => {
      if (isCurrent() && !settled && answered.current === null) setItems(() => part);
    };
    try {
      const value = await latest.current.fetch(show);
      settled = true;
      if (!isCurrent()) return;
      answered.current = value;
      setItems(() => value);
    } catch (e) {
      settled = true;
      if (!isCurrent()) return;
      latest.current.onError(e);
      const kept = failed !== undefined ? failed : answered.current;
      setItems(() => kept);
    }
  }, [answers, failed]);

  useEffect(() => {
    void reload();
  }, [reload, reloadOn]);

  return { items, reload };
}

export interface EntityDialog<M, T> {
  opened: boolean;
  mode: M;
  /** The record edited, null when creating. */
  entity: T | null;
  /** Changes at every opening: pass it to EntityDrawer so each opening starts afresh. */
  openKey: string;
  open: (mode: M, entity?: T | null) => void;
  /** Closes the dialog; `forget` also drops the record (after it was deleted). */
  close: (forget?: boolean) => void;
}

export function useEntityDialog<M, T>(initialMode: M): EntityDialog<M, T> {
  const [state, setState] = useState({ opened: false, mode: initialMode, entity: null as T | null, serial: 0 });
  const open = useCallback(
    (mode: M, entity: T | null = null) => setState((s) => ({ opened: true, mode, entity, serial: s.serial + 1 })),
    [],
  );
  const close = useCallback(
    (forget = false) => setState((s) => ({ ...s, opened: false, entity: forget ? null : s.entity })),
    [],
  );
  return { opened: state.opened, mode: state.mode, entity: state.entity, openKey: String(state.serial), open, close };
}
