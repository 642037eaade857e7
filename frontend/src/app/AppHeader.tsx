import { ActionIcon, Button, Group, Select, Text, Tooltip } from "@mantine/core";
import {
  IconAlertTriangle,
  IconArrowLeft,
  IconArrowRight,
  IconHierarchy3,
  IconMoon,
  IconRefresh,
  IconSettings,
  IconSun,
} from "@tabler/icons-react";
import { memo, type MouseEvent as ReactMouseEvent } from "react";
import { useLocation } from "react-router";
import { LanguageSwitcher } from "../i18n/LanguageSwitcher";
import { useWindowBusy } from "../lib/busyWindow";
import type { ErrorRecord } from "../lib/errorLog";
import { PAGES } from "../lib/pages";
import { broadcastRefresh, type RefreshScopeValue } from "../lib/refresh";
import type { AppWindow } from "../shell/platform";
import classes from "./AppHeader.module.css";
import { MainMenu } from "./MainMenu";
import { useSteadyRouter } from "./steadyRouter";
import { TitlePill } from "../components/TitlePill/TitlePill";

/**
 * The header's height: one row of 60 px in a wide view; below the "lg" breakpoint (a 1280 px
 * window from 110 % zoom on) its right group moves to a second row, so every control stays on
 * screen, in the same order, at every zoom level the selector offers.
 */
export const HEADER_HEIGHT = { base: 96, lg: 60 };

export interface AppHeaderProps {
  zoomIndex: number;
  zoomOptions: { value: string; label: string }[];
  onZoomChange: (value: string | null) => void;
  scopeFromPath: (path: string) => RefreshScopeValue;
  appError: ErrorRecord | null;
  onOpenErrorDrawer: () => void;
  colorScheme: "light" | "dark";
  onToggleColorScheme: () => void;
  onOpenSettings: () => void;
  onLogout: () => void;
  onTitleDragMouseDown: (event: ReactMouseEvent) => void;
  appWindow: AppWindow;
}

function IconButton({ label, onClick, children, ...rest }: { label: string; onClick: () => void; children: React.ReactNode; disabled?: boolean; variant?: string; color?: string }) {
  return (
    <Tooltip label={label} withArrow>
      <ActionIcon size="lg" variant="subtle" aria-label={label} onClick={onClick} {...rest}>
        {children}
      </ActionIcon>
    </Tooltip>
  );
}

// The parts that do not follow the page are drawn again only when their own values change: the
// header is drawn again with the frame (an error shown, an operation's overlay, the colour scheme),
// and these are most of its cost.
const ZoomSelect = memo(function ZoomSelect({
  zoomIndex,
  zoomOptions,
  onZoomChange,
}: Pick<AppHeaderProps, "zoomIndex" | "zoomOptions" | "onZoomChange">) {
  return (
    <Group gap={6} wrap="nowrap">
      <Text size="sm" c="dimmed">
        Zoom
      </Text>
      <Select w={110} aria-label="Zoom" data={zoomOptions} value={String(zoomIndex)} onChange={onZoomChange} allowDeselect={false} />
    </Group>
  );
});
const StillLanguageSwitcher = memo(LanguageSwitcher);
const StillTitlePill = memo(TitlePill);

// Where the window is in its history: React Router keeps the entry's index in the history state.
function historyIndex(): number {
  const state: unknown = window.history.state;
  if (typeof state === "object" && state !== null && "idx" in state) {
    const idx = (state as { idx: unknown }).idx;
    if (typeof idx === "number") return idx;
  }
  return 0;
}

// The parts that follow the page read the location themselves: a move draws them alone, not the header.
function TopologyButton() {
  const { navigate } = useSteadyRouter();
  const onTopology = useLocation().pathname.startsWith(PAGES.topology.route);
  return (
    <Tooltip label="Topology" withArrow>
      <ActionIcon size="lg" variant={onTopology ? "filled" : "outline"} aria-label="Open topology view" onClick={() => navigate(PAGES.topology.to())}>
        <IconHierarchy3 size={18} />
      </ActionIcon>
    </Tooltip>
  );
}

function HistoryButtons() {
  const { navigate } = useSteadyRouter();
  // Read for the move alone: it draws these again, and the history's index is new by then.
  useLocation();
  const idx = historyIndex();
  return (
    <>
      <IconButton label="Go back" onClick={() => navigate(-1)} disabled={idx <= 0}>
        <IconArrowLeft size={18} />
      </IconButton>
      <IconButton label="Go forward" onClick={() => navigate(1)} disabled={idx >= window.history.length - 1}>
        <IconArrowRight size={18} />
      </IconButton>
    </>
  );
}

export function AppHeader(p: AppHeaderProps) {
  const { pathname } = useSteadyRouter();
  // While an operation's overlay is up the header stays above it: Logout and the window's buttons
  // in the title pill remain usable, the controls that would leave or cover the page do not.
  const busy = useWindowBusy();

  return (
    <div className={classes.header}>
      <Group gap={16} wrap="nowrap" className={classes.left} inert={busy}>
        <MainMenu appWindow={p.appWindow} />
        <TopologyButton />
        <HistoryButtons />
        <ZoomSelect zoomIndex={p.zoomIndex} zoomOptions={p.zoomOptions} onZoomChange={p.onZoomChange} />
      </Group>
      <StillTitlePill onTitleDragMouseDown={p.onTitleDragMouseDown} appWindow={p.appWindow} />
      <Group gap={8} justify="flex-end" wrap="nowrap" className={classes.right}>
        <Group gap={8} wrap="nowrap" inert={busy}>
          {p.appError && (
            <IconButton label="Show last error" onClick={p.onOpenErrorDrawer} variant="filled" color="red">
              <IconAlertTriangle size={18} />
            </IconButton>
          )}
          <StillLanguageSwitcher />
          <IconButton label="Refresh current view" onClick={() => broadcastRefresh(p.scopeFromPath(pathname()))}>
            <IconRefresh size={18} />
          </IconButton>
          <IconButton label="Toggle color scheme" onClick={p.onToggleColorScheme}>
            {p.colorScheme === "dark" ? <IconSun size={18} /> : <IconMoon size={18} />}
          </IconButton>
          <IconButton label="Open settings" onClick={p.onOpenSettings}>
            <IconSettings size={18} />
          </IconButton>
        </Group>
        <Button size="xs" variant="light" onClick={p.onLogout}>
          Logout
        </Button>
      </Group>
    </div>
  );
}
