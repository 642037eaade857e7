import { ActionIcon, Group, Kbd, Menu } from "@mantine/core";
import { IconDoorExit, IconMenu2, IconTable } from "@tabler/icons-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { PAGE_ROWS, type MenuEntry, type PageRow } from "../lib/pages";
import { appWindow as defaultWindow, type AppWindow } from "../shell/platform";
import { warmAnalyticsNow } from "../pages/Reports/warmUp";
import { MENU_BUTTON_ID } from "./hotkeys";
import { useSteadyRouter } from "./steadyRouter";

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

// The page table's rows that have a menu entry, in its order.
const entries = (section: MenuEntry["section"]) =>
  PAGE_ROWS.flatMap(([id, row]) => (row.menu?.section === section ? [{ id, row, menu: row.menu }] : []));

export function MainMenu({ appWindow = defaultWindow }: { appWindow?: AppWindow }) {
  const { t } = useTranslation("mnu");
  const { navigate } = useSteadyRouter();
  const [opened, setOpened] = useState(false);

  // A page without a shortcut shows none.
  const item = ({ id, row, menu }: { id: string; row: PageRow; menu: MenuEntry }) => (
    <Menu.Item
      key={id}
      leftSection={<menu.icon size={16} />}
      rightSection={row.shortcut && <ShortcutHint keys={`Ctrl + ${row.shortcut.toUpperCase()}`} />}
      onClick={() => navigate(row.to())}
    >
      {"key" in menu.label ? t(menu.label.key) : menu.label.text}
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
        {entries("navigation").map(item)}
        <Menu.Divider />
        <Menu.Label>{t("sections.reports")}</Menu.Label>
        <Menu.Sub openDelay={120} closeDelay={150}>
          <Menu.Sub.Target>
            {/* Pointing at the reports is the first sign of a visit to the analytics: its engine starts then. */}
            <Menu.Sub.Item leftSection={<IconTable size={16} />} onMouseEnter={warmAnalyticsNow} onFocus={warmAnalyticsNow}>
              {t("items.transactions")}
            </Menu.Sub.Item>
          </Menu.Sub.Target>
          <Menu.Sub.Dropdown>
            {entries("reports").map(item)}
          </Menu.Sub.Dropdown>
        </Menu.Sub>
        <Menu.Divider />
        <Menu.Item color="red" leftSection={<IconDoorExit size={16} />} onClick={() => appWindow.close().catch(() => {})}>
          {t("items.exit")}
        </Menu.Item>
      </Menu.Dropdown>
    </Menu>
  );
}
