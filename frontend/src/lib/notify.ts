// Notices at the top right: red for a failure, violet for a success, yellow for still
// processing, orange for a partial success. They carry a border unless a page's design says not.
import { notifications } from "@mantine/notifications";
import type { ReactNode } from "react";

export interface NoticeOptions {
  color: "red" | "violet" | "yellow" | "orange" | "green";
  title?: ReactNode;
  message: ReactNode;
  id?: string;
  autoClose?: number | false;
  withBorder?: boolean;
}

export function notify({ color, title, message, id, autoClose, withBorder = true }: NoticeOptions): void {
  notifications.show({ color, title, message, id, autoClose, withBorder });
}

export function notifyError(title: ReactNode, message: ReactNode): void {
  notify({ color: "red", title, message });
}

export function notifySuccess(title: ReactNode, message: ReactNode): void {
  notify({ color: "violet", title, message });
}
