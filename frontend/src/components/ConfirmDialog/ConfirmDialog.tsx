// Modal questions through the modal manager of AppProviders, for code that is not an element.
//
//   if (await confirmDialog({ title: t("q.title"), message: t("q.text"), confirmLabel: t("ok"), cancelLabel: t("cancel") })) …
//   messageDialog({ title: t("modals.transferErrorTitle"), message: t("…"), color: "red" });
//
// Deleting a record asks no question in this program; use these only where a page's design has
// a modal.
import { Text } from "@mantine/core";
import { modals } from "@mantine/modals";
import type { ReactNode } from "react";

export interface ConfirmDialogOptions {
  title: ReactNode;
  message: ReactNode;
  confirmLabel: string;
  cancelLabel: string;
  /** A red confirm button for destructive actions. */
  danger?: boolean;
}

/** Answers true when the user confirms, false when they cancel or close the dialog. */
export function confirmDialog({ title, message, confirmLabel, cancelLabel, danger = false }: ConfirmDialogOptions): Promise<boolean> {
  return new Promise((resolve) => {
    modals.openConfirmModal({
      title,
      centered: true,
      children: typeof message === "string" ? <Text size="sm">{message}</Text> : message,
      labels: { confirm: confirmLabel, cancel: cancelLabel },
      confirmProps: danger ? { color: "red" } : undefined,
      // The first settlement wins: closing after a confirmation leaves it true.
      onConfirm: () => resolve(true),
      onCancel: () => resolve(false),
      onClose: () => resolve(false),
    });
  });
}

export interface MessageDialogOptions {
  title: ReactNode;
  message: ReactNode;
  color?: string;
}

/** A modal that shows one message until the user closes it. */
export function messageDialog({ title, message, color }: MessageDialogOptions): void {
  modals.open({ title, centered: true, children: <Text c={color}>{message}</Text> });
}
