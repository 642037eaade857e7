import { Group, Menu, Text, UnstyledButton } from "@mantine/core";
import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { LANG_STORAGE_KEY, LANGUAGES, chooseLanguage } from "./languages";

function storedLanguage(): string | null {
  try {
    return localStorage.getItem(LANG_STORAGE_KEY);
  } catch {
    return null;
  }
}

function storeLanguage(code: string): void {
  try {
    localStorage.setItem(LANG_STORAGE_KEY, code);
  } catch {
    // a web view without storage keeps the choice for this page only
  }
}

export function LanguageSwitcher() {
  const { i18n } = useTranslation();
  // The chosen language, even while its texts fall back to English.
  const code = chooseLanguage([i18n.language]);
  const current = LANGUAGES.find((l) => l.code === code) ?? LANGUAGES[0]!;

  // Another window or an earlier choice may have stored a language: it wins.
  useEffect(() => {
    const stored = storedLanguage();
    if (stored && stored !== i18n.language && LANGUAGES.some((l) => l.code === stored)) {
      void i18n.changeLanguage(stored);
    }
  }, [i18n, i18n.language]);

  const choose = (code: string) => {
    storeLanguage(code);
    void i18n.changeLanguage(code);
  };

  return (
    <Menu position="bottom" withinPortal shadow="md">
      <Menu.Target>
        <UnstyledButton
          aria-label={`Language: ${current.label}`}
          px="sm"
          py={6}
          style={{ border: "1px solid var(--mantine-color-default-border)", borderRadius: 6 }}
          data-no-drag="true"
        >
          <Group gap={8} wrap="nowrap">
            <span aria-hidden="true">{current.flag}</span>
            <Text size="sm">{current.label}</Text>
            <Text size="xs" c="dimmed" aria-hidden="true">
              ▾
            </Text>
          </Group>
        </UnstyledButton>
      </Menu.Target>
      <Menu.Dropdown style={{ maxHeight: 360, overflowY: "auto" }}>
        {LANGUAGES.map((l) => (
          <Menu.Item key={l.code} onClick={() => choose(l.code)} leftSection={<span aria-hidden="true">{l.flag}</span>}>
            {l.label}
          </Menu.Item>
        ))}
      </Menu.Dropdown>
    </Menu>
  );
}
