import { RingProgress } from "@mantine/core";
import classes from "./BusyOverlay.module.css";

export interface BusyOverlayProps {
  visible: boolean;
  label?: string;
  ringSize?: number;
  ringThickness?: number;
}

/** Covers the whole window while a long chain operation runs. */
export function BusyOverlay({ visible, label = "Processing", ringSize = 160, ringThickness = 12 }: BusyOverlayProps) {
  if (!visible) return null;
  return (
    <div className={classes.veil} role="status" aria-live="polite" aria-label={label}>
      <RingProgress
        className={classes.ring}
        size={ringSize}
        thickness={ringThickness}
        sections={[{ value: 100, color: "violet" }]}
      />
      <div className={classes.spinner} />
    </div>
  );
}
