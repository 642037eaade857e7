import { notifications } from "@mantine/notifications";
import type { ReactNode } from "react";

export interface NoticeOptions {
  color: "red" | "violet" | "yellow" | "orange" | "green";
  title?: ReactNode;
  message: ReactNode;
  id?: string;
  autoClose?: number | false;
}

export function notify({ color, title, message, id, autoClose }: NoticeOptions): void {
  notifications.show({ color, title, message, id, autoClose, withBorder: true });
}

export function notifyError(title: ReactNode, message: ReactNode): void {
  notify({ color: "red", title, message });
}

export function notifySuccess(title: ReactNode, message: ReactNode): void {
  notify({ color: "violet", title, message });
}
