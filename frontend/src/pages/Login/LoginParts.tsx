// What the login page's two forms share: the heading with the database choice, the card that
// holds a form, and the key field.
import { Button, Code, FocusTrap, Group, PasswordInput, Stack, Text, Title } from "@mantine/core";
import { memo, type FormEvent, type ReactNode, type Ref } from "react";
import { useTranslation } from "react-i18next";
import { LanguageSwitcher } from "../../i18n/LanguageSwitcher";
import { notify } from "../../lib/notify";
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

export interface KeyFieldProps {
  ref: Ref<HTMLInputElement>;
  value: string;
  error: string | null;
  onChange: (value: string) => void;
}

export function KeyField({ ref, value, error, onChange }: KeyFieldProps) {
  const { t } = useTranslation("lp");
  return (
    <PasswordInput
      ref={ref}
      data-autofocus
      label={t("form.key.label")}
      placeholder={t("form.key.placeholder")}
      autoComplete="off"
      value={value}
      error={error}
      onChange={(e) => onChange(e.currentTarget.value)}
    />
  );
}
