import {
  ActionIcon,
  Button,
  Code,
  FocusTrap,
  Group,
  PasswordInput,
  Select,
  Stack,
  Text,
  Title,
  Tooltip,
} from "@mantine/core";
import { IconCheck, IconCopy, IconDice5 } from "@tabler/icons-react";
import { memo, useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import { useStore } from "zustand";
import { useTranslation } from "react-i18next";
import { useCopy } from "../../components/CopyButton/useCopy";
import { FluidBackground } from "../../fluid/FluidBackground";
import { LanguageSwitcher } from "../../i18n/LanguageSwitcher";
import { errorText } from "../../lib/errors";
import { notify } from "../../lib/notify";
import { SyncScope, runFullSync } from "../../lib/sync";
import { newPageSession, useSession } from "../../session/SessionProvider";
import { invoke, type Cluster } from "../../shell/commands";
import { openFileDialog, saveFileDialog } from "../../shell/platform";
import { TitlePill } from "../../app/TitlePill";
import { createDbAt, loginStore, readDbPath, writeDbPath } from "./dbPath";
import { generateHexKey, keyKind, validateKey } from "./keyPolicy";
import classes from "./LoginPage.module.css";

const OPEN_FILTERS = [{ name: "SQLite", extensions: ["db", "sqlite", "sqlite3"] }];
const SAVE_FILTERS = [{ name: "SQLite", extensions: ["db"] }];
export const DEFAULT_DB_NAME = "pelmor.db";
const BACKGROUND_COLORS = ["#5227FF", "#FF9FFC", "#B19EEF"];

const notice = (color: "red" | "violet", message: string) => notify({ color, message });

// Typing in the key field re-renders the form around the field, never the parts of the page that
// do not show the key: those are components of their own, which React leaves alone while their
// properties stay the same.

const LoginDecoration = memo(function LoginDecoration() {
  return (
    <>
      <div className={classes.pill}>
        <TitlePill />
      </div>
      <div className={classes.background}>
        <FluidBackground
          colors={BACKGROUND_COLORS}
          mouseForce={20}
          cursorSize={100}
          isViscous={false}
          viscous={30}
          iterationsViscous={32}
          iterationsPoisson={32}
          resolution={0.5}
          isBounce={false}
          autoDemo
          autoSpeed={0.5}
          autoIntensity={2.2}
          takeoverDuration={0.25}
          autoResumeDelay={3000}
          autoRampDuration={0.6}
        />
      </div>
    </>
  );
});

const LoginHeading = memo(function LoginHeading({
  dbPath,
  createMode,
  onPick,
  onCreate,
}: {
  dbPath: string | null;
  createMode: boolean;
  onPick: () => void;
  onCreate: () => void;
}) {
  const { t } = useTranslation("lp");
  return (
    <>
      <Title order={2} ta="center">
        {t("login.title")}
      </Title>
      <Group justify="center">
        <LanguageSwitcher />
      </Group>
      <Text size="sm">
        {t("db.label")}:{" "}
        {dbPath ? (
          <Code>{dbPath}</Code>
        ) : (
          <Text span fs="italic">
            {t("db.none")}
          </Text>
        )}
      </Text>
      <Group grow>
        <Button variant="light" onClick={onPick} disabled={createMode}>
          {t("db.pick")}
        </Button>
        <Button onClick={onCreate} disabled={createMode}>
          {t("db.create")}
        </Button>
      </Group>
    </>
  );
});

export function LoginPage() {
  const { t } = useTranslation("lp");
  const { setSession } = useSession();
  const { dbPath, setDbPath, createMode, setCreateMode } = useStore(loginStore);
  const [key, setKey] = useState("");
  const [keyError, setKeyError] = useState<string | null>(null);
  const [inlineError, setInlineError] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const [busy, setBusy] = useState(false);
  const [cluster, setCluster] = useState<Cluster>("devnet");
  const { copied, copy, reset: resetCopied } = useCopy();
  const keyRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    let alive = true;
    readDbPath()
      .then((path) => {
        if (!alive) return;
        setDbPath(path);
        if (path) setCreateMode(false);
      })
      .catch(() => {
        // an unreadable store leaves the chosen path as it was
      })
      .finally(() => {
        if (alive) setLoading(false);
      });
    return () => {
      alive = false;
    };
  }, [setDbPath, setCreateMode]);

  useEffect(() => {
    keyRef.current?.focus();
  }, [createMode, loading]);

  const changeKey = (value: string) => {
    setKey(value);
    setKeyError(null);
  };

  const checkKey = (): boolean => {
    const problem = validateKey(key);
    setKeyError(problem ? t(problem) : null);
    return problem === null;
  };

  const login = async () => {
    setInlineError(null);
    if (!dbPath) {
      notice("red", t("actions.selectDb"));
      return;
    }
    if (!checkKey()) return;
    setBusy(true);
    try {
      await invoke("unseal_database_with_encryption_key", { encryptionKey: key.trim() });
    } catch (e) {
      const text = errorText(e);
      setInlineError(text);
      notice("red", `${t("notifications.loginError")}: ${text}`);
      setBusy(false);
      return;
    }
    setSession(newPageSession());
    notice("violet", t("notifications.loginOk"));
    void runFullSync({ scope: SyncScope.ALL, t });
  };

  const pickDb = useCallback(async () => {
    setInlineError(null);
    setCreateMode(false);
    try {
      const path = await openFileDialog(OPEN_FILTERS);
      if (!path) return;
      await writeDbPath(path);
      setDbPath(path);
      notice("violet", t("db.connected"));
    } catch (e) {
      notice("red", `${t("notifications.pickDbError")}: ${errorText(e)}`);
    }
  }, [setCreateMode, setDbPath, t]);
  const onPick = useCallback(() => void pickDb(), [pickDb]);

  const enterCreate = useCallback(() => {
    setInlineError(null);
    setKey("");
    setKeyError(null);
    setCluster("devnet");
    resetCopied();
    setCreateMode(true);
  }, [resetCopied, setCreateMode]);

  const cancelCreate = () => {
    setCreateMode(false);
    setInlineError(null);
    setKey("");
    setKeyError(null);
    resetCopied();
  };

  const generate = () => {
    changeKey(generateHexKey());
    resetCopied();
  };

  const copyKey = () => {
    const value = key.trim();
    if (value) copy(value).catch(() => {});
  };

  const createDb = async () => {
    setInlineError(null);
    if (!checkKey()) return;
    setBusy(true);
    try {
      const path = await saveFileDialog(SAVE_FILTERS, DEFAULT_DB_NAME);
      if (!path) return;
      await createDbAt(path, () => invoke("db_init_with_encryption_key_cmd", { encryptionKey: key.trim(), cluster }));
      setDbPath(path);
      setCreateMode(false);
      setKey("");
      resetCopied();
      notice("violet", t("db.created"));
    } catch (e) {
      notice("red", `${t("notifications.createDbError")}: ${errorText(e)}`);
    } finally {
      setBusy(false);
    }
  };

  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    if (createMode) void createDb();
    else void login();
  };

  const kind = keyKind(key);

  return (
    <div className={classes.page}>
      <LoginDecoration />
      <FocusTrap active={!loading}>
        <form className={classes.card} onSubmit={onSubmit} noValidate>
          <Stack gap="md">
            <LoginHeading dbPath={dbPath} createMode={createMode} onPick={onPick} onCreate={enterCreate} />
            <PasswordInput
              ref={keyRef}
              data-autofocus
              label={t("form.key.label")}
              placeholder={t("form.key.placeholder")}
              autoComplete="off"
              value={key}
              error={keyError}
              onChange={(e) => changeKey(e.currentTarget.value)}
            />
            {createMode ? (
              <>
                <Group justify="space-between" wrap="nowrap" gap="xs">
                  <Text size="xs">
                    {t("form.key.hint")} <b>{t("form.key.hintKey")}</b> {t("form.key.hintOr")}{" "}
                    <b>{t("form.key.hintPassword")}</b>.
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
                {key !== "" && (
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
                  <Button variant="default" onClick={cancelCreate}>
                    {t("actions.cancel")}
                  </Button>
                  <Button type="submit" color="violet" loading={busy}>
                    {t("actions.create")}
                  </Button>
                </Group>
              </>
            ) : (
              <Button type="submit" fullWidth disabled={loading || !dbPath} loading={busy}>
                {dbPath ? t("actions.login") : t("actions.selectDb")}
              </Button>
            )}
            {inlineError && (
              <Text size="sm" c="red" ta="center" role="alert" style={{ whiteSpace: "pre-wrap" }}>
                {inlineError}
              </Text>
            )}
          </Stack>
        </form>
      </FocusTrap>
    </div>
  );
}
