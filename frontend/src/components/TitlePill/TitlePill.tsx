import { useComputedColorScheme, useMantineColorScheme } from "@mantine/core";
import type { MouseEvent as ReactMouseEvent, ReactNode } from "react";
import { appWindow as defaultWindow, type AppWindow } from "../../shell/platform";
import classes from "./TitlePill.module.css";

/** Starts the shell's window drag from a primary-button press outside the pill's buttons. */
export function startWindowDrag(event: ReactMouseEvent, win: Pick<AppWindow, "startDragging"> = defaultWindow): void {
  if (event.button !== 0) return;
  const target = event.target;
  if (target instanceof Element && target.closest('[data-no-drag="true"]')) return;
  event.preventDefault();
  win.startDragging().catch(() => {});
}

function PillButton({ label, onClick, children }: { label: string; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" className={classes.pillButton} aria-label={label} title={label} onClick={onClick} data-no-drag="true">
      {children}
    </button>
  );
}

export interface TitlePillProps {
  onTitleDragMouseDown?: (event: ReactMouseEvent) => void;
  draggable?: boolean;
  showWindowButtons?: boolean;
  showThemeToggle?: boolean;
  appWindow?: AppWindow;
}

export function TitlePill({
  onTitleDragMouseDown,
  draggable = true,
  showWindowButtons = true,
  showThemeToggle = true,
  appWindow = defaultWindow,
}: TitlePillProps) {
  const { setColorScheme } = useMantineColorScheme();
  const inForce = useComputedColorScheme("light");
  const ignore = () => {};
  const onMouseDown = draggable ? (onTitleDragMouseDown ?? ((e: ReactMouseEvent) => startWindowDrag(e, appWindow))) : undefined;

  return (
    <div className={classes.strip} onMouseDown={onMouseDown} data-testid="title-strip">
      <div className={classes.pill}>
        <span className={classes.label}>PELMOR</span>
        <span className={classes.divider} aria-hidden="true" />
        <div className={classes.buttons}>
          {showThemeToggle && (
            <PillButton
              label={inForce === "dark" ? "Switch to light theme" : "Switch to dark theme"}
              onClick={() => setColorScheme(inForce === "dark" ? "light" : "dark")}
            >
              {inForce === "dark" ? "☀" : "🌙"}
            </PillButton>
          )}
          {showWindowButtons && (
            <>
              <PillButton label="Minimize window" onClick={() => appWindow.minimize().catch(ignore)}>
                –
              </PillButton>
              <PillButton label="Maximize or restore window" onClick={() => appWindow.toggleMaximize().catch(ignore)}>
                □
              </PillButton>
              <PillButton label="Close window" onClick={() => appWindow.close().catch(ignore)}>
                ×
              </PillButton>
            </>
          )}
        </div>
      </div>
    </div>
  );
}
