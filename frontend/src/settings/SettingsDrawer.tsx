import { Alert, Badge, Button, Code, Drawer, Group, Stack, Tabs, Text, Title } from "@mantine/core";
import type { TFunction } from "i18next";
import { useEffect, useRef, useState } from "react";
import { useAction } from "../lib/action";
import { errorText } from "../lib/errors";
import { SyncScope, runFullSync } from "../lib/sync";
import type { UpdateInfo } from "../shell/commands";
import { getVersion, updater } from "../shell/platform";
import { isNotConfigured } from "./autoUpdate";

export interface SettingsDrawerProps {
  t: TFunction<"app">;
  opened: boolean;
  onClose: () => void;
}

type UpdateState =
  | { kind: "idle" }
  | { kind: "checking" }
  | { kind: "upToDate" }
  | { kind: "notConfigured" }
  | { kind: "available"; update: UpdateInfo }
  | { kind: "installing"; update: UpdateInfo }
  | { kind: "installed"; version: string }
  | { kind: "error"; text: string };

function SyncTab({ t }: { t: TFunction<"app"> }) {
  const sync = useAction();
  const [success, setSuccess] = useState("");
  const [error, setError] = useState("");

  const run = () =>
    sync.run(async () => {
      setSuccess("");
      setError("");
      const result = await runFullSync({ scope: SyncScope.ALL });
      if (result.ok) setSuccess(t("settings.sync.success"));
      else setError(result.errors.filter(Boolean).join(" | ") || t("settings.sync.errorGeneric"));
    });

  return (
    <Stack gap="md" pl="md">
      <div>
        <Title order={4}>{t("settings.sync.title")}</Title>
        <Text size="sm" c="dimmed">
          {t("settings.sync.description")}
        </Text>
      </div>
      {error && (
        <Alert variant="light" color="red" title={t("settings.sync.errorTitle")}>
          {error}
        </Alert>
      )}
      {success && (
        <Alert variant="light" color="green" title={t("settings.sync.successTitle")}>
          {success}
        </Alert>
      )}
      <Group gap="sm">
        <Button onClick={() => void run()} loading={sync.running}>
          {t("settings.sync.run")}
        </Button>
        <Text size="xs" c="dimmed">
          {sync.running ? t("settings.sync.runningHint") : t("settings.sync.idleHint")}
        </Text>
      </Group>
    </Stack>
  );
}

function VersionTab({ t }: { t: TFunction<"app"> }) {
  const [version, setVersion] = useState<string | null>(null);
  const [state, setState] = useState<UpdateState>({ kind: "idle" });
  const current = useRef<UpdateState>(state);
  const updates = useAction();
  const alive = useRef(true);

  const set = (next: UpdateState) => {
    current.current = next;
    if (alive.current) setState(next);
  };

  useEffect(() => {
    alive.current = true;
    getVersion().then(
      (v) => alive.current && setVersion(v),
      () => alive.current && setVersion(null),
    );
    return () => {
      alive.current = false;
    };
  }, []);

  // A check and an install exclude each other: one updater call at a time.
  const check = () =>
    updates.run(async () => {
      set({ kind: "checking" });
      try {
        const update = await updater.check();
        set(update ? { kind: "available", update } : { kind: "upToDate" });
      } catch (e) {
        set(isNotConfigured(e) ? { kind: "notConfigured" } : { kind: "error", text: errorText(e, { fallback: "Failed to check for updates" }) });
      }
    });

  const install = () =>
    updates.run(async () => {
      const s = current.current;
      if (s.kind !== "available") return;
      set({ kind: "installing", update: s.update });
      try {
        await updater.downloadAndInstall();
        set({ kind: "installed", version: s.update.version });
      } catch (e) {
        set({ kind: "error", text: errorText(e, { fallback: "Failed to install update" }) });
      }
    });

  return (
    <Stack gap="md" pl="md">
      <div>
        <Title order={4}>{t("settings.tabs.version")}</Title>
        <Text size="sm" c="dimmed">
          Installed version:{" "}
          {version !== null ? (
            <Code>{version}</Code>
          ) : (
            <Text span c="dimmed">
              (unknown)
            </Text>
          )}
        </Text>
      </div>
      <Group gap="xs" wrap="wrap">
        {state.kind === "checking" && <Badge variant="light">Checking…</Badge>}
        {state.kind === "upToDate" && (
          <Badge variant="light" color="green">
            Up to date
          </Badge>
        )}
        {state.kind === "notConfigured" && (
          <Badge variant="light" color="gray">
            {t("settings.version.notConfigured")}
          </Badge>
        )}
        {state.kind === "available" && (
          <Badge variant="light" color="violet">
            Update available: <Code>{state.update.version}</Code>
          </Badge>
        )}
        {state.kind === "installing" && (
          <Badge variant="light" color="yellow">
            Installing <Code>{state.update.version}</Code>…
          </Badge>
        )}
        {state.kind === "installed" && (
          <Badge variant="light" color="green">
            Installed <Code>{state.version}</Code> (restart app)
          </Badge>
        )}
      </Group>
      {state.kind === "available" && state.update.body && (
        <Alert variant="light" title="Release notes">
          <Text size="sm" style={{ whiteSpace: "pre-wrap" }}>
            {state.update.body}
          </Text>
        </Alert>
      )}
      {state.kind === "error" && (
        <Alert variant="light" color="red" title="Updater error">
          {state.text}
        </Alert>
      )}
      <Group gap="sm">
        <Button variant="light" onClick={() => void check()} loading={state.kind === "checking"}>
          Check for updates
        </Button>
        <Button onClick={() => void install()} disabled={state.kind !== "available" && state.kind !== "installing"} loading={state.kind === "installing"}>
          Download &amp; Install
        </Button>
      </Group>
    </Stack>
  );
}

export function SettingsDrawer({ t, opened, onClose }: SettingsDrawerProps) {
  return (
    <Drawer opened={opened} onClose={onClose} position="right" size="md" padding="md" radius="md" offset={8} closeButtonProps={{ "aria-label": "Close" }} title={t("settings.title")}>
      {opened && (
        <Tabs defaultValue="sync" orientation="vertical" keepMounted={false}>
          <Tabs.List>
            <Tabs.Tab value="sync">{t("settings.tabs.sync")}</Tabs.Tab>
            <Tabs.Tab value="version">{t("settings.tabs.version")}</Tabs.Tab>
          </Tabs.List>
          <Tabs.Panel value="sync">
            <SyncTab t={t} />
          </Tabs.Panel>
          <Tabs.Panel value="version">
            <VersionTab t={t} />
          </Tabs.Panel>
        </Tabs>
      )}
    </Drawer>
  );
}
