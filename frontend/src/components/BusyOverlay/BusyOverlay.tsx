// The veil over the whole window while a long chain operation runs (freeze and thaw, account
// and mint creation, seed recovery, transfers): it catches every click until the operation ends,
// and while it is shown the window's shortcuts that leave the page are ignored. The frame's header
// stays above it with only Logout and the window's buttons in reach (see LoggedInFrame).
//
//   <BusyOverlay visible={busy} label={t("busy")} detail={counter && `${counter.current} / ${counter.max}`} />
import { RingProgress, Text } from "@mantine/core";
import { useEffect, type ReactNode } from "react";
import { holdBusyWindow } from "../../lib/busyWindow";
import classes from "./BusyOverlay.module.css";

export interface BusyOverlayProps {
  visible: boolean;
  /** The accessible name of the overlay (not shown). */
  label?: string;
  /** Extra-small text under the spinner, such as a scan counter. */
  detail?: ReactNode;
  /** Small dimmed text below the ring, such as the command's stage. */
  caption?: ReactNode;
  ringSize?: number;
  ringThickness?: number;
  spinnerSize?: number;
  spinnerBorder?: number;
}

export function BusyOverlay({
  visible,
  label = "Processing",
  detail,
  caption,
  ringSize = 160,
  ringThickness = 12,
  spinnerSize = 48,
  spinnerBorder = 5,
}: BusyOverlayProps) {
  useEffect(() => (visible ? holdBusyWindow() : undefined), [visible]);
  if (!visible) return null;
  return (
    <div className={classes.veil} role="status" aria-live="polite" aria-label={label}>
      <div className={classes.centre} style={{ width: ringSize, height: ringSize }}>
        <RingProgress
          className={classes.ring}
          size={ringSize}
          thickness={ringThickness}
          sections={[{ value: 100, color: "violet" }]}
        />
        <div className={classes.spinner} style={{ width: spinnerSize, height: spinnerSize, borderWidth: spinnerBorder }} />
        {detail !== undefined && detail !== null && detail !== false && (
          <Text size="xs" className={classes.detail}>
            {detail}
          </Text>
        )}
      </div>
      {caption !== undefined && caption !== null && caption !== false && (
        <Text size="sm" c="dimmed" className={classes.caption}>
          {caption}
        </Text>
      )}
    </div>
  );
}
