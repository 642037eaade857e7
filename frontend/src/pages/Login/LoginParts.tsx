// What the login page's two forms share: the heading with the database choice, the card that
// holds a form, and the key field.
import { Button, Code, FocusTrap, Group, PasswordInput, Stack, Text, Title } from "@mantine/core";
import { memo, useEffect, useRef, useState, type FormEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { LanguageSwitcher } from "../../i18n/LanguageSwitcher";
import { notify } from "../../lib/notify";
import { validateKey } from "./keyPolicy";
import classes from "./LoginPage.module.css";

/** The login page's notices carry no title. */
export const loginNotice = (color: "red" | "violet", message: string) => notify({ color, message });

// Typing in the key field re-renders the form around the field, never the parts of the page that
// do not show the key: those are components of their own, which React leaves alone while their
// properties stay the same.

export interface LoginHeadingProps {
  dbPath: string | null;
  createMode: boolean;
  onPick: () => void;
  onCreate: () => void;
}

export const LoginHeading = memo(function LoginHeading({ dbPath, createMode, onPick, onCreate }: LoginHeadingProps) {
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

/** The card of one form; the focus stays inside it once the stored path has been read. */
export function LoginCard({ loading, onSubmit, children }: { loading: boolean; onSubmit: (event: FormEvent) => void; children: ReactNode }) {
  return (
    <FocusTrap active={!loading}>
      <form className={classes.card} onSubmit={onSubmit} noValidate>
        <Stack gap="md">{children}</Stack>
      </form>
    </FocusTrap>
  );
}

/**
 * The key a form holds: typing clears the problem shown under the field, `check` shows the key's
 * problem and answers whether there is none. The field takes the focus when the form appears and
 * again once the stored path has been read.
 */
export function useKey(loading: boolean) {
  const { t } = useTranslation("lp");
  const [key, setKey] = useState("");
  const [error, setError] = useState<string | null>(null);
  const ref = useRef<HTMLInputElement>(null);

  useEffect(() => {
    ref.current?.focus();
  }, [loading]);

  const change = (value: string) => {
    setKey(value);
    setError(null);
  };
  const check = (): boolean => {
    const problem = validateKey(key);
    setError(problem ? t(problem) : null);
    return problem === null;
  };
  return { value: key, error, ref, change, check };
}

export function KeyField({ field }: { field: ReturnType<typeof useKey> }) {
  const { t } = useTranslation("lp");
  return (
    <PasswordInput
      ref={field.ref}
      data-autofocus
      label={t("form.key.label")}
      placeholder={t("form.key.placeholder")}
      autoComplete="off"
      value={field.value}
      error={field.error}
      onChange={(e) => field.change(e.currentTarget.value)}
    />
  );
}
