import type { CSSProperties } from "react";

export interface FluidBackgroundProps {
  colors?: string[];
  style?: CSSProperties;
  className?: string;
  [setting: string]: unknown;
}

export function FluidBackground({ style, className }: FluidBackgroundProps) {
  return (
    <div
      aria-hidden="true"
      className={className}
      style={{ width: "100%", height: "100%", position: "relative", overflow: "hidden", pointerEvents: "none", touchAction: "none", ...style }}
    />
  );
}
