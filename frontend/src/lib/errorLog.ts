import i18n from "i18next";
import { notifyError } from "./notify";
import { errorText } from "./errors";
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

/** Shows the generic red notice and keeps the failure itself for the error drawer. */
export function reportError(title: string, error: unknown, details?: string): void {
  const message = errorText(error);
  notifyError(title, i18n.t("toast.message", { ns: "err" }));
  errorLogStore.getState().setError(title, message, details);
}
