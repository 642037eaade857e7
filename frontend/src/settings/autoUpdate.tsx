import { Button, Code, Stack, Text } from "@mantine/core";
import { notifications } from "@mantine/notifications";
import { useEffect, useRef } from "react";
import { errorText } from "../lib/errors";
import { notifyError } from "../lib/notify";
import type { UpdateInfo } from "../shell/commands";
import { relaunch, updater } from "../shell/platform";

export const UPDATE_NOTICE_ID = "update-available";

/** The updater's refusal to check when no updater key is configured: no server was asked. */
export const UPDATES_NOT_CONFIGURED = "updates are not configured";

export function isNotConfigured(reason: unknown): boolean {
  return errorText(reason) === UPDATES_NOT_CONFIGURED;
}

export async function installAndRelaunch(): Promise<void> {
  notifications.hide(UPDATE_NOTICE_ID);
  try {
    await updater.downloadAndInstall();
  } catch (e) {
    notifyError("Update failed", errorText(e));
    return;
  }
  try {
    await relaunch();
  } catch {
    console.warn("relaunch failed");
  }
}

export function showUpdateNotice(update: UpdateInfo): void {
  notifications.show({
    id: UPDATE_NOTICE_ID,
    autoClose: false,
    withCloseButton: true,
    withBorder: true,
    color: "violet",
    title: "Update available",
    message: (
      <Stack gap={8}>
        <Text size="sm">
          A new version (<Code>{update.version}</Code>) is available.
        </Text>
        <div>
          <Button size="xs" variant="filled" onClick={() => void installAndRelaunch()}>
            Download &amp; Install
          </Button>
        </div>
      </Stack>
    ),
  });
}

/** Asks the updater once per login; logging out arms it again and drops a pending answer. */
export function useAutoUpdateCheck(loggedIn: boolean): void {
  const ran = useRef(false);
  const login = useRef(0);

  useEffect(() => {
    if (!loggedIn) {
      if (ran.current) {
        ran.current = false;
        login.current++;
      }
      return;
    }
    if (ran.current) return;
    ran.current = true;
    const mine = login.current;
    updater.check().then(
      (update) => {
        if (login.current === mine && update) showUpdateNotice(update);
      },
      (e: unknown) => {
        if (login.current === mine && !isNotConfigured(e)) console.warn("updater check failed");
      },
    );
  }, [loggedIn]);
}
