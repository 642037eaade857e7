// The login form: opens the chosen database with the typed key and starts the session.
import { Button, Text } from "@mantine/core";
import { useCallback, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { unsealDatabase } from "../../api/session";
import { settlePendingSends, settlePendingTransfers } from "../../api/transactions";
import { errorText } from "../../lib/errors";
import { SyncScope, runFullSync } from "../../lib/sync";
import { newPageSession, useSession } from "../../session/SessionProvider";
import { KeyField, LoginCard, LoginHeading, loginNotice, useKey } from "./LoginParts";

export interface LoginFormProps {
  dbPath: string | null;
  /** The stored path is still being read. */
  loading: boolean;
  onPick: () => void;
  onCreate: () => void;
}

export function LoginForm({ dbPath, loading, onPick, onCreate }: LoginFormProps) {
  const { t } = useTranslation("lp");
  const { setSession } = useSession();
  const key = useKey(loading);
  const [inlineError, setInlineError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const login = async () => {
    setInlineError(null);
    if (!dbPath) {
      loginNotice("red", t("actions.selectDb"));
      return;
    }
    if (!key.check()) return;
    setBusy(true);
    try {
      await unsealDatabase(key.value.trim());
    } catch (e) {
      const text = errorText(e);
      setInlineError(text);
      loginNotice("red", `${t("notifications.loginError")}: ${text}`);
      setBusy(false);
      return;
    }
    setSession(newPageSession());
    loginNotice("violet", t("notifications.loginOk"));
    void runFullSync({ scope: SyncScope.ALL, t });
    // Transfers whose outcome was unknown when they were sent get their rows once the chain has
    // finalized them; a node that cannot be reached leaves them for the next login or refresh.
    settlePendingTransfers().catch((e: unknown) => console.warn("pending transfers not settled:", e));
    // So do the other sends: those the chain has settled no longer hold their pages' buttons.
    settlePendingSends().catch((e: unknown) => console.warn("pending sends not settled:", e));
  };

  const pick = useCallback(() => {
    setInlineError(null);
    onPick();
  }, [onPick]);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!busy) void login();
  };

  return (
    <LoginCard loading={loading} onSubmit={submit}>
      <LoginHeading dbPath={dbPath} createMode={false} onPick={pick} onCreate={onCreate} />
      <KeyField field={key} />
      <Button type="submit" fullWidth disabled={loading || !dbPath} loading={busy}>
        {dbPath ? t("actions.login") : t("actions.selectDb")}
      </Button>
      {inlineError && (
        <Text size="sm" c="red" ta="center" role="alert" style={{ whiteSpace: "pre-wrap" }}>
          {inlineError}
        </Text>
      )}
    </LoginCard>
  );
}
