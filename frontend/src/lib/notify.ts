// Notices at the top right: red for a failure, violet for a success, yellow for still
// processing, orange for a partial success. They carry a border unless a page's design says not.
import { notifications } from "@mantine/notifications";
import type { ReactNode } from "react";

// A failure's notice stays long enough to read five lines of it (some 300 characters), unless
// closed sooner; the pointer on it holds it longer. Other notices close after the window's
// default.
export const FAILURE_NOTICE_AUTO_CLOSE_MS = 20_000;

export interface NoticeOptions {
  color: "red" | "violet" | "yellow" | "orange" | "green";
  title?: ReactNode;
  message: ReactNode;
  id?: string;
  autoClose?: number | false;
  withBorder?: boolean;
}

export function notify({ color, title, message, id, autoClose, withBorder = true }: NoticeOptions): void {
  const closesAfter = autoClose ?? (color === "red" ? FAILURE_NOTICE_AUTO_CLOSE_MS : undefined);
  notifications.show({ color, title, message, id, autoClose: closesAfter, withBorder });
}

export function notifyError(title: ReactNode, message: ReactNode): void {
  notify({ color: "red", title, message });
}

export function notifySuccess(title: ReactNode, message: ReactNode): void {
  notify({ color: "violet", title, message });
}
