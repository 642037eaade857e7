import { ActionIcon, Group, Kbd, Menu } from "@mantine/core";
import {
  IconArrowsLeftRight,
  IconBox,
  IconChartBar,
  IconCoin,
  IconDoorExit,
  IconDroplet,
  IconHome2,
  IconKey,
  IconMenu2,
  IconTable,
} from "@tabler/icons-react";
import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { appWindow as defaultWindow, type AppWindow } from "../shell/platform";
import { warmAnalyticsNow } from "../pages/Reports/warmUp";
import { MENU_BUTTON_ID } from "./hotkeys";

export function ShortcutHint({ keys }: { keys: string }) {
  return (
    <Group gap={3} wrap="nowrap" aria-hidden="true">
      {keys.split("+").map((k) => (
        <Kbd key={k} size="xs">
          {k.trim()}
        </Kbd>
      ))}
    </Group>
  );
}

// Passed through Menu to its Popover, which the Menu's own types do not list.
const WITHOUT_POPOVER_ROLES: Record<string, unknown> = { withRoles: false };

interface Entry {
  label: string;
  icon: ReactNode;
  shortcut?: string;
  to: string;
}

export function MainMenu({ appWindow = defaultWindow }: { appWindow?: AppWindow }) {
  const { t } = useTranslation("mnu");
  const navigate = useNavigate();
  const [opened, setOpened] = useState(false);
  const icon = (Icon: typeof IconHome2) => <Icon size={16} />;

  const navigation: Entry[] = [
    { label: t("items.home"), icon: icon(IconHome2), shortcut: "Ctrl + H", to: "/" },
    { label: t("items.boxes"), icon: icon(IconBox), shortcut: "Ctrl + B", to: "/boxes" },
    { label: t("items.mints"), icon: icon(IconCoin), shortcut: "Ctrl + M", to: "/mints" },
    { label: t("items.transfer"), icon: icon(IconArrowsLeftRight), shortcut: "Ctrl + T", to: "/transfer" },
    // No shortcut is bound to the pool page, so none is shown.
    { label: "Pool", icon: icon(IconDroplet), to: "/pool/cpmm" },
    { label: t("items.recoverSeed"), icon: icon(IconKey), shortcut: "Ctrl + R", to: "/recover-seed" },
  ];

  const item = (e: Entry) => (
    <Menu.Item key={e.to} leftSection={e.icon} rightSection={e.shortcut && <ShortcutHint keys={e.shortcut} />} onClick={() => navigate(e.to)}>
      {e.label}
    </Menu.Item>
  );

  return (
    // The shell's Ctrl+K finds the button by its id, which Mantine would otherwise replace with
    // a generated one; the roles it drops are set on the button here.
    <Menu width={240} position="bottom-start" withArrow shadow="md" {...WITHOUT_POPOVER_ROLES} onOpen={() => setOpened(true)} onClose={() => setOpened(false)}>
      <Menu.Target>
        <ActionIcon
          id={MENU_BUTTON_ID}
          size="lg"
          variant="subtle"
          aria-label={t("menu.ariaOpen")}
          aria-haspopup="menu"
          aria-expanded={opened}
        >
          <IconMenu2 size={18} />
        </ActionIcon>
      </Menu.Target>
      <Menu.Dropdown>
        <Menu.Label>{t("sections.navigation")}</Menu.Label>
        {navigation.map(item)}
        <Menu.Divider />
        <Menu.Label>{t("sections.reports")}</Menu.Label>
        <Menu.Sub openDelay={120} closeDelay={150}>
          <Menu.Sub.Target>
            {/* Pointing at the reports is the first sign of a visit to the analytics: its engine starts then. */}
            <Menu.Sub.Item leftSection={icon(IconTable)} onMouseEnter={warmAnalyticsNow} onFocus={warmAnalyticsNow}>
              {t("items.transactions")}
            </Menu.Sub.Item>
          </Menu.Sub.Target>
          <Menu.Sub.Dropdown>
            {item({ label: "Table (AG Grid)", icon: icon(IconTable), shortcut: "Ctrl + X", to: "/reports/transactions/ag" })}
            {item({ label: "Analytics (Perspective)", icon: icon(IconChartBar), to: "/reports/transactions/perspective" })}
          </Menu.Sub.Dropdown>
        </Menu.Sub>
        <Menu.Divider />
        <Menu.Item color="red" leftSection={icon(IconDoorExit)} onClick={() => appWindow.close().catch(() => {})}>
          {t("items.exit")}
        </Menu.Item>
      </Menu.Dropdown>
    </Menu>
  );
}
