import i18n from "i18next";
import { createElement } from "react";
import { notifyError } from "./notify";
import { errorSummary, errorText, hasDetailsBeyondSummary, isNodeUnreachable } from "./errors";
import { createStore } from "./store";

export interface ErrorRecord {
  timestamp: string;
  title: string;
  message: string;
  details?: string;
}

interface ErrorLogState {
  current: ErrorRecord | null;
  setError: (title: string, message: string, details?: string) => void;
  clearError: () => void;
}

/** The last reported error, in memory only. */
export const errorLogStore = createStore<ErrorLogState>((set) => ({
  current: null,
  setError: (title, message, details) =>
    set({ current: { timestamp: new Date().toISOString(), title, message, details } }),
  clearError: () => set({ current: null }),
}));

/**
 * A failure as the page says it: that the node could not be reached, in the page's language, when
 * that is the cause; then the failure's own text without the program logs of a chain failure.
 */
export function failureMessage(error: unknown): string {
  const summary = errorSummary(error);
  if (!isNodeUnreachable(error)) return summary;
  return `${i18n.t("nodeUnreachable", { ns: "err" })} ${summary}`;
}

// The reason and, below it, the pointer to the error log.
function withLogPointer(reason: string) {
  const pointer = i18n.t("toast.seeLog", { ns: "err" });
  return createElement("span", { style: { whiteSpace: "pre-line" } }, reason === "" ? pointer : `${reason}\n${pointer}`);
}

/** Shows the failure's reason in a red notice and keeps the whole failure for the error drawer. */
export function reportError(title: string, error: unknown, details?: string): void {
  const reason = failureMessage(error);
  notifyError(title, reason === "" ? i18n.t("toast.message", { ns: "err" }) : withLogPointer(reason));
  errorLogStore.getState().setError(title, errorText(error), details);
}

/**
 * Shows the failure's reason in a red notice. A chain failure's program logs go to the error log
 * instead, and the notice says so.
 */
export function notifyFailure(title: string, error: unknown): void {
  if (hasDetailsBeyondSummary(error)) {
    reportError(title, error);
    return;
  }
  notifyError(title, failureMessage(error));
}
