// The create form: makes a new database at a path the user picks, with the typed or generated key.
import { ActionIcon, Button, Group, Select, Text, Tooltip } from "@mantine/core";
import { IconCheck, IconCopy, IconDice5 } from "@tabler/icons-react";
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { createDatabase } from "../../api/session";
import { useCopy } from "../../components/CopyButton/useCopy";
import { errorText } from "../../lib/errors";
import type { Cluster } from "../../shell/commands";
import { saveFileDialog } from "../../shell/platform";
import { createDbAt } from "./dbPath";
import { generateHexKey, keyKind } from "./keyPolicy";
import { KeyField, LoginCard, LoginHeading, loginNotice, useKey } from "./LoginParts";

const SAVE_FILTERS = [{ name: "SQLite", extensions: ["db"] }];
export const DEFAULT_DB_NAME = "pelmor.db";
const NO_ACTION = () => {};

export interface CreateDatabaseFormProps {
  dbPath: string | null;
  /** The stored path is still being read. */
  loading: boolean;
  onCancel: () => void;
  /** After the database was made at `path`. */
  onCreated: (path: string) => void;
}

export function CreateDatabaseForm({ dbPath, loading, onCancel, onCreated }: CreateDatabaseFormProps) {
  const { t } = useTranslation("lp");
  const key = useKey(loading);
  const [busy, setBusy] = useState(false);
  const [cluster, setCluster] = useState<Cluster>("devnet");
  const { copied, copy, reset: resetCopied } = useCopy();
  const generate = () => {
    key.change(generateHexKey());
    resetCopied();
  };

  const copyKey = () => {
    const value = key.value.trim();
    if (value) copy(value).catch(() => {});
  };

  const create = async () => {
    if (!key.check()) return;
    setBusy(true);
    try {
      const path = await saveFileDialog(SAVE_FILTERS, DEFAULT_DB_NAME);
      if (!path) return;
      await createDbAt(path, () => createDatabase(key.value.trim(), cluster));
      onCreated(path);
      loginNotice("violet", t("db.created"));
    } catch (e) {
      loginNotice("red", `${t("notifications.createDbError")}: ${errorText(e)}`);
    } finally {
      setBusy(false);
    }
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!busy) void create();
  };

  const kind = keyKind(key.value);
  return (
    <LoginCard loading={loading} onSubmit={submit}>
      {/* Its choice buttons are disabled while this form is shown. */}
      <LoginHeading dbPath={dbPath} createMode onPick={NO_ACTION} onCreate={NO_ACTION} />
      <KeyField field={key} />
      <Group justify="space-between" wrap="nowrap" gap="xs">
        <Text size="xs">
          {t("form.key.hint")} <b>{t("form.key.hintKey")}</b> {t("form.key.hintOr")} <b>{t("form.key.hintPassword")}</b>.
        </Text>
        <Group gap={4} wrap="nowrap">
          <Tooltip label={t("actions.generateKey")} withArrow>
            <ActionIcon variant="light" aria-label={t("actions.generateKey")} onClick={generate}>
              <IconDice5 size={18} />
            </ActionIcon>
          </Tooltip>
          <Tooltip label={copied ? t("actions.copied") : t("actions.copyKey")} withArrow>
            <ActionIcon
              variant="light"
              color={copied ? "teal" : undefined}
              aria-label={copied ? t("actions.copied") : t("actions.copyKey")}
              onClick={copyKey}
            >
              {copied ? <IconCheck size={18} /> : <IconCopy size={18} />}
            </ActionIcon>
          </Tooltip>
        </Group>
      </Group>
      {key.value !== "" && (
        <Text size="xs">
          {t("form.key.detected")}: <b>{t(`form.key.kind.${kind}`)}</b>
        </Text>
      )}
      <Select
        label={t("cluster.label")}
        description={t("cluster.description")}
        allowDeselect={false}
        value={cluster}
        onChange={(v) => v && setCluster(v as Cluster)}
        data={[
          { value: "mainnet", label: t("cluster.mainnet") },
          { value: "testnet", label: t("cluster.testnet") },
          { value: "devnet", label: t("cluster.devnet") },
        ]}
        comboboxProps={{ withinPortal: true }}
      />
      <Group justify="flex-end">
        <Button variant="default" onClick={onCancel}>
          {t("actions.cancel")}
        </Button>
        <Button type="submit" color="violet" loading={busy}>
          {t("actions.create")}
        </Button>
      </Group>
    </LoginCard>
  );
}
